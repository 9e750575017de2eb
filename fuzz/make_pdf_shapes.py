#!/usr/bin/env python3
"""Writes the hostile PDF shapes that once made the PDF reader run for minutes or run out
of memory, each as a small seed (for the PDF fuzz corpora) or at the size that showed the
fault (for timing an optimised build):

    fuzz/make_pdf_shapes.py seed DIR     small files, a few kilobytes each
    fuzz/make_pdf_shapes.py full DIR     the sizes of the reports (large content is Flate
                                         data, so most files stay small)

Every file is a valid document apart from its shape; read as a colour chart, each must end
with a read or a clear engine error, within seconds."""
import hashlib
import os
import sys
import zlib


def classic(objects, catalog_extra=b""):
    """A file whose object i + 1 is objects[i] (bytes), with a cross-reference table."""
    out = bytearray(b"%PDF-1.6\n")
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def stream(entries, data):
    return b"<< " + entries + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def flate(data):
    return zlib.compress(data, 9)


def flate_pieces(pieces):
    """zlib data of the concatenated pieces (an iterable), without holding them at once."""
    z = zlib.compressobj(9)
    out = bytearray()
    for piece in pieces:
        out += z.compress(piece)
    out += z.flush()
    return bytes(out)


def refs(first, n):
    return b" ".join(b"%d 0 R" % (first + i) for i in range(n))


def spots_document(spaces, extra, catalog_extra=b""):
    return classic([b"<< /Type /Catalog /Pages 2 0 R " + catalog_extra + b" >>",
                    b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    b"<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << " + spaces + b" >> >> >>"] + extra)


def object_stream_document(catalog_entries, pieces, member_offset, listed):
    """Object 1 the catalog, object 2 an object stream of the pieces' data whose one member
    (object 3) stands at member_offset; objects 3 .. 3 + listed - 1 are listed in it."""
    head = b"3 %d " % member_offset
    body = flate_pieces([head] + list(pieces))
    out = bytearray(b"%PDF-1.5\n")
    o1 = len(out)
    out += b"1 0 obj << /Type /Catalog " + catalog_entries + b" >> endobj\n"
    o2 = len(out)
    out += (b"2 0 obj << /Type /ObjStm /N 1 /First %d /Filter /FlateDecode /Length %d >>\nstream\n"
            % (len(head), len(body)) + body + b"\nendstream endobj\n")
    xref = len(out)
    count = 3 + listed + 1
    entries = bytearray()

    def entry(kind, field, index):
        entries.extend(bytes([kind]) + field.to_bytes(4, "big") + bytes([index]))

    entry(0, 0, 0)
    entry(1, o1, 0)
    entry(1, o2, 0)
    for _ in range(listed):
        entry(2, 2, 0)
    entry(1, xref, 0)
    data = flate(bytes(entries))
    out += (b"%d 0 obj << /Type /XRef /Size %d /W [1 4 1] /Root 1 0 R /Filter /FlateDecode /Length %d >>\nstream\n"
            % (count - 1, count, len(data)) + data + b"\nendstream endobj\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(out)


CMYK_FUNCTION = b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 1 0 0] /N 1 >>"


def calculator_programs(programs, steps):
    # One spot whose tint transform stitches different calculator programs.
    bounds = b" ".join(b"%g" % ((i + 1) / programs) for i in range(programs - 1))
    extra = [b"<< /FunctionType 3 /Domain [0 1] /Functions [" + refs(5, programs) + b"] /Bounds [" + bounds +
             b"] /Encode [" + b" 0 1" * programs + b"] >>"]
    for p in range(programs):
        program = b"{ %d pop" % p + b" 1 pop" * steps + b" dup dup dup }"
        extra.append(stream(b"/FunctionType 4 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Filter /FlateDecode",
                            flate(program)))
    return spots_document(b"/S [/Separation /Spot /DeviceCMYK 4 0 R]", extra)


def shared_sampled_function(spots, nodes):
    spaces = b" ".join(b"/C%d [/Separation /Spot%d /DeviceCMYK 4 0 R]" % (i, i) for i in range(spots))
    return spots_document(spaces, [stream(b"/FunctionType 0 /Domain [0 1] /Range [0 1 0 1 0 1 0 1] /Size [%d] "
                                          b"/BitsPerSample 8" % nodes, b"\x10\x20")])


def printing_order(spaces, names):
    order = b" ".join(b"/N%d" % i for i in range(names))
    function = stream(b"/FunctionType 4 /Domain [" + b" 0 1" * names + b"] /Range [0 1 0 1 0 1 0 1]",
                      b"{" + b" pop" * (names - 1) + b" dup dup dup }")
    cs = b" ".join(b"/D%d [/DeviceN 5 0 R /DeviceCMYK 4 0 R 6 0 R]" % i for i in range(spaces))
    return spots_document(cs, [function, b"[" + order + b"]",
                               b"<< /MixingHints << /PrintingOrder [" + order + b"] >> >>"])


def empty_arrays(rows, columns):
    row = b"[" + b"[]" * columns + b"]"
    return object_stream_document(b"/Pages 3 0 R /X 3 0 R", [b"["] + [row] * rows + [b"]"], 0, 1)


def object_stream_references(references, size):
    blanks = b" " * (1 << 20)
    pieces = [blanks] * (size >> 20) + [b"<< /Type /Pages /Kids [] /Count 0 >>"]
    return object_stream_document(b"/Pages 3 0 R /Refs [" + refs(4, references) + b"]", pieces,
                                  (size >> 20) << 20, references + 1)


def inherited_resources(pages, images):
    xobjects = b" ".join(b"/Im%d %d 0 R" % (i, 3 + i) for i in range(images))
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + refs(3 + images, pages) + b"] /Count %d /Resources << /XObject << " % pages +
               xobjects + b" >> >> >>"]
    for _ in range(images):
        objects.append(stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 "
                              b"/ColorSpace /DeviceGray", b"x"))
    objects += [b"<< /Type /Page /Parent 2 0 R >>"] * pages
    return classic(objects)


def spectral_data(keys, size):
    listed = b" ".join(b"/K%d 3 0 R" % i for i in range(keys))
    text = [b'<?xml version="1.0"?><cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core">'] + \
        [b" " * (1 << 16)] * (size >> 16) + [b"</cc:CxF>"]
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/SpectralData << " + listed + b" >> >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>",
                    stream(b"/Filter /FlateDecode", flate_pieces(text))])


def parent_chain(chain, entries):
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [" + b" 3 0 R" * entries + b"] /Count %d >>" % entries,
               b"<< /Type /Page /Parent 4 0 R >>"]
    for i in range(chain):
        objects.append(b"<< /Type /Pages /Parent %d 0 R >>" % (5 + i if i + 1 < chain else 2))
    return classic(objects)


def profile_file_names(count):
    urls = b" ".join(b"<< /F (missing%d.icc) /Mac (Disk:missing%d.icc) /Unix (/missing%d.icc) >>" % (i, i, i)
                     for i in range(count))
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/DestOutputProfileRef << /URLs [" + urls + b"] >> >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>"])


def sparse_numbers():
    out = bytearray(b"%PDF-1.4\n")
    o1 = len(out)
    out += b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    o2 = len(out)
    out += b"2 0 obj << /Type /Pages /Kids [500000 0 R] /Count 1 >> endobj\n"
    o3 = len(out)
    out += b"500000 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    xref = len(out)
    out += b"xref\n0 3\n0000000000 65535 f \n%010d 00000 n \n%010d 00000 n \n" % (o1, o2)
    out += b"500000 1\n%010d 00000 n \n" % o3
    out += b"trailer << /Size 500001 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def xref_stream_document(bodies, catalog=1, extra_entries=b""):
    """A file whose objects are bodies[i] (bytes, numbered from 1; a tuple (n, k) puts a
    value into object stream n as its k-th member instead), with a cross-reference stream."""
    out = bytearray(b"%PDF-1.5\n")
    entries = [(0, 0, 0)]
    for i, body in enumerate(bodies):
        if isinstance(body, tuple):
            entries.append((2, body[0], body[1]))
            continue
        entries.append((1, len(out), 0))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    xref = len(out)
    n = len(bodies) + 1
    entries.append((1, xref, 0))
    data = b"".join(bytes([t]) + f.to_bytes(4, "big") + bytes([g]) for t, f, g in entries)
    out += (b"%d 0 obj << /Type /XRef /Size %d /W [1 4 1] /Root %d 0 R " % (n, n + 1, catalog) + extra_entries +
            b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream endobj\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(out)


def object_stream(members, filters=b"/FlateDecode", encode=None):
    """An object stream of (number, text) members."""
    head = b""
    body = b""
    for number, text in members:
        head += b"%d %d " % (number, len(body))
        body += text + b" "
    data = head + body
    data = encode(data) if encode else flate(data)
    return stream(b"/Type /ObjStm /N %d /First %d /Filter %s" % (len(members), len(head), filters), data)


def long_filter_chain(filters):
    # An output-intent profile whose Filter names one decoder many times.
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/DestOutputProfile 3 0 R >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>",
                    stream(b"/N 4 /Filter [" + b"/FlateDecode " * filters + b"]", flate(b"x"))])


def long_xref_filter_chain(filters):
    # A cross-reference stream whose Filter names the hexadecimal decoder many times.
    out = bytearray(b"%PDF-1.5\n")
    o1 = len(out)
    out += b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    o2 = len(out)
    out += b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
    xref = len(out)
    data = b"".join(bytes([t]) + f.to_bytes(4, "big") + bytes([0]) for t, f in [(0, 0), (1, o1), (1, o2), (1, xref)])
    hexed = data.hex().encode() + b">"
    out += (b"3 0 obj << /Type /XRef /Size 4 /W [1 4 1] /Root 1 0 R /Filter [" + b"/AHx " * filters +
            b"] /Length %d >>\nstream\n" % len(hexed) + hexed + b"\nendstream endobj\nstartxref\n%d\n%%%%EOF\n" % xref)
    return bytes(out)


def middle_stage_blanks(streams, blanks):
    # Object streams [/FlateDecode /FlateDecode /ASCIIHexDecode] whose middle stage produces
    # blanks that the last stage drops: each holds one page of the page tree.
    base = zlib.compressobj(9)
    head = base.compress(b" " * blanks) if blanks else b""
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>",
              b"<< /Type /Pages /Kids [" + refs(3 + streams, streams) + b"] /Count %d >>" % streams]
    for k in range(streams):
        number = 3 + streams + k
        member = b"%d 0 << /Type /Page /Parent 2 0 R >>" % number
        text = b"%d 0 " % number
        z = base.copy()
        inner = head + z.compress(member.hex().encode()) + z.flush()
        bodies.append(stream(b"/Type /ObjStm /N 1 /First %d /Filter [/FlateDecode /FlateDecode /ASCIIHexDecode]"
                             % len(text), flate(inner)))
    for k in range(streams):
        bodies.append((3 + k, 0))
    return xref_stream_document(bodies)


def intents_times_keys(intents, keys):
    # One output intent named many times; its spectral data lists many keys.
    listed = b" ".join(b"/K%d 4 0 R" % i for i in range(keys))
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [" + b" 3 0 R" * intents + b"] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>",
                    b"<< /Type /OutputIntent /S /GTS_PDFX /SpectralData << " + listed + b" >> >>",
                    stream(b"", b'<?xml version="1.0"?><cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core"/>')])


def spaces_document(spaces, members, function=CMYK_FUNCTION):
    """Catalog, pages, one page whose colour spaces are spaces; object 4 a CMYK function;
    objects 6 .. are the members of object stream 5."""
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
              b"<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << " + spaces + b" >> >> >>",
              function, object_stream([(6 + i, m) for i, m in enumerate(members)])]
    bodies += [(5, i) for i in range(len(members))]
    return xref_stream_document(bodies)


def long_shared_name(spaces, length):
    cs = b" ".join(b"/C%d [/Separation 6 0 R /DeviceCMYK 4 0 R]" % i for i in range(spaces))
    return spaces_document(cs, [b"/" + b"N" * length])


def shared_colorants(spaces, entries):
    cs = b" ".join(b"/D%d [/DeviceN [/A] /DeviceCMYK 4 0 R << /Colorants 6 0 R >>]" % i for i in range(spaces))
    colorants = b"<< " + b" ".join(b"/C%d 7 0 R" % i for i in range(entries)) + b" >>"
    return spaces_document(cs, [colorants, b"[/Separation /A /DeviceCMYK 4 0 R]"])


def shared_names_array(spaces, names, length):
    cs = b" ".join(b"/D%d [/DeviceN 6 0 R /DeviceCMYK 4 0 R]" % i for i in range(spaces))
    array = b"[" + b" ".join(b"/" + (b"%02d" % i) + b"N" * length for i in range(names)) + b"]"
    function = stream(b"/FunctionType 4 /Domain [" + b" 0 1" * names + b"] /Range [0 1 0 1 0 1 0 1]",
                      b"{" + b" pop" * (names - 1) + b" dup dup dup }")
    return spaces_document(cs, [array], function)


def short_names_shared(spaces, names, fitting=True):
    # DeviceN spaces sharing one array of many copies of a one-letter name; with fitting,
    # a calculator tint transform of that many inputs, else a CMYK function of one.
    cs = b" ".join(b"/D%d [/DeviceN 6 0 R /DeviceCMYK 4 0 R]" % i for i in range(spaces))
    function = CMYK_FUNCTION
    if fitting:
        function = stream(b"/FunctionType 4 /Domain [" + b" 0 1" * names + b"] /Range [0 1 0 1 0 1 0 1]",
                          b"{" + b" pop" * (names - 1) + b" dup dup dup }")
    return spaces_document(cs, [b"[" + b"/a " * names + b"]"], function)


def filled(byte, count):
    """count copies of the byte, in pieces of at most 16 MB."""
    while count > 0:
        n = min(count, 1 << 24)
        yield byte * n
        count -= n


def predictor_rows(stages, colors, columns, padding=0):
    # An object stream (holding the page) whose every Flate stage undoes a PNG predictor of
    # long rows: each stage holds a row, the previous row and its output. The last stage
    # reads one row, the page padded with blanks; every stage before it delivers the Flate
    # data of the next as one row. An unreferenced stream of padding makes the file (and so
    # its ledger) larger.
    row = colors * columns
    parms = b"<< /Predictor 12 /Colors %d /Columns %d /BitsPerComponent 8 >>" % (colors, columns)
    head = b"4 0 "
    content = head + b"<< /Type /Page /Parent 2 0 R >>"
    data = flate_pieces([b"\0", content] + list(filled(b" ", row - len(content))))
    for _ in range(stages - 1):
        data = flate_pieces([b"\0", data] + list(filled(b"\0", row - len(data))))
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
              stream(b"/Type /ObjStm /N 1 /First %d /Filter [" % len(head) + b"/FlateDecode " * stages +
                     b"] /DecodeParms [" + parms * stages + b"]", data),
              (3, 0)]
    if padding:
        bodies.append(stream(b"", b"x" * padding))
    return xref_stream_document(bodies)


def raw_xref_sections(sections, region):
    # Unfiltered cross-reference streams chained by Prev whose data all run over one
    # shared region at the end of the file. Each section's data begins with the entries of
    # objects 1 and 2; the rest (the later headers, then zeros) are entries too.
    out = bytearray(b"%PDF-1.5\n")
    o1 = len(out)
    out += b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    o2 = len(out)
    out += b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
    first = b"".join(bytes([1]) + o.to_bytes(4, "big") + bytes([0]) for o in (o1, o2))
    base = len(out)
    width = 160  # every header block has this size, so every offset is known in advance
    end = base + width * sections + region
    head = b"%d 0 obj << /Type /XRef /Size 3 /Index [1 %d] /W [1 4 1] /Root 1 0 R%s /Length %d >>\nstream\n"
    for k in range(sections):
        at = base + width * k
        prev = b" /Prev %d" % (at + width) if k + 1 < sections else b""
        text = head % (3 + k, 0, prev, 0)
        for _ in range(3):
            length = end - (at + len(text))
            text = head % (3 + k, length // 6, prev, length)
        block = text + first
        assert len(block) <= width
        out += block + b" " * (width - len(block))
    out += bytes(region)
    out += b"\nstartxref\n%d\n%%%%EOF\n" % base
    return bytes(out)


def raw_spectral_overlap(streams, size):
    # Unfiltered spectral-data streams whose data all run over one CxF document.
    keys = b" ".join(b"/K%d %d 0 R" % (i, 3 + i) for i in range(streams))
    out = bytearray(b"%PDF-1.6\n")
    offsets = []
    offsets.append(len(out))
    out += (b"1 0 obj << /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
            b"/SpectralData << " + keys + b" >> >>] >> endobj\n")
    offsets.append(len(out))
    out += b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
    cxf = (b'<?xml version="1.0"?><cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core">' +
           b" " * size + b"</cc:CxF>")
    width = 64
    base = len(out)
    end = base + width * streams + len(cxf)
    for k in range(streams):
        at = base + width * k
        offsets.append(at)
        head = b"%d 0 obj << /Length %d >>\nstream\n"
        text = head % (3 + k, 0)
        text = head % (3 + k, end - (at + len(text)))
        text = head % (3 + k, end - (at + len(text)))
        out += text + b" " * (width - len(text))
    out += cxf + b"\nendstream endobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1)
    for o in offsets:
        out += b"%010d 00000 n \n" % o
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref)
    return bytes(out)


def xml_empty_elements(elements):
    pieces = [b'<?xml version="1.0"?><cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core">'] + \
        [b"<a/>" * 4096] * (elements // 4096) + [b"</cc:CxF>"]
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/SpectralData << /K 3 0 R >> >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>",
                    stream(b"/Filter /FlateDecode", flate_pieces(pieces))])


def distinct_names(count):
    # A page-tree node holding an array of distinct names (in a Flate object stream).
    names = b"[" + b" ".join(b"/n%d" % i for i in range(count)) + b"]"
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", (3, 0), object_stream(
        [(2, b"<< /Type /Pages /Kids [] /Count 0 /X " + names + b" >>")])]
    return xref_stream_document(bodies)


def page_at_largest_number():
    # A valid file whose page is object 8,388,607.
    out = bytearray(b"%PDF-1.4\n")
    o1 = len(out)
    out += b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    o2 = len(out)
    out += b"2 0 obj << /Type /Pages /Kids [8388607 0 R] /Count 1 >> endobj\n"
    o3 = len(out)
    out += b"8388607 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n"
    xref = len(out)
    out += b"xref\n0 3\n0000000000 65535 f \n%010d 00000 n \n%010d 00000 n \n" % (o1, o2)
    out += b"8388607 1\n%010d 00000 n \n" % o3
    out += b"trailer << /Size 8388608 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)


def printing_order_merge(names, spaces):
    # One DeviceN whose printing order names names inks (N00000 ..), then spaces DeviceN
    # spaces each with its own one-name order: every order is merged into one list.
    order = b" ".join(b"/N%05d" % i for i in range(names))
    cs = [b"/B [/DeviceN [/A] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [" + order + b"] >> >>]"]
    cs += [b"/S%d [/DeviceN [/A] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [/A] >> >>]" % i
           for i in range(spaces)]
    return spots_document(b" ".join(cs), [CMYK_FUNCTION])


def rc4(key, data):
    box = list(range(256))
    j = 0
    for i in range(256):
        j = (j + box[i] + key[i % len(key)]) & 255
        box[i], box[j] = box[j], box[i]
    i = j = 0
    out = bytearray(len(data))
    for k, c in enumerate(data):
        i = (i + 1) & 255
        j = (j + box[i]) & 255
        box[i], box[j] = box[j], box[i]
        out[k] = c ^ box[(box[i] + box[j]) & 255]
    return bytes(out)


def rc4_long_string(size):
    # An RC4 document (revision 2, empty user password) whose page holds one literal string
    # of size bytes: decrypted into a copy of its known size, every byte charged.
    padding = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
    owner = b"\x00" * 32
    ident = b"0123456789abcdef"
    key = hashlib.md5(padding + owner + (-4).to_bytes(4, "little", signed=True) + ident).digest()[:5]
    user = rc4(key, padding)
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /Junk (" + b"a" * size + b") /Resources << /ColorSpace << "
               b"/S [/Separation /Ink /DeviceCMYK 4 0 R] >> >> >>", CMYK_FUNCTION,
               b"<< /Filter /Standard /V 1 /R 2 /O <" + owner.hex().encode() + b"> /U <" + user.hex().encode() +
               b"> /P -4 >>"]
    ids = b"<" + ident.hex().encode() + b">"
    return classic(objects).replace(b"/Root 1 0 R", b"/Root 1 0 R /Encrypt 5 0 R /ID [" + ids + b" " + ids + b"]")


def v4_encrypt(entries):
    # A version 4 Encrypt dictionary (revision 4, empty user password) with the crypt-filter
    # entries given.
    padding = bytes.fromhex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A")
    owner = b"\x11" * 32
    digest = hashlib.md5(padding + owner + (-4).to_bytes(4, "little", signed=True) + V4_ID).digest()
    for _ in range(50):
        digest = hashlib.md5(digest[:16]).digest()
    key = digest[:16]
    user = hashlib.md5(padding + V4_ID).digest()
    for i in range(20):
        user = rc4(bytes(b ^ i for b in key), user)
    user += b"\x78" * 16
    return (b"<< /Filter /Standard /V 4 /R 4 /Length 128 " + entries + b" /O <" + owner.hex().encode() +
            b"> /U <" + user.hex().encode() + b"> /P -4 >>")


V4_ID = b"0123456789abcdef"


def crypt_filter_pages(pages, entries):
    # pages pages of a version 4 document whose crypt filters are the entries given: the
    # filters are looked up once for the document, not for every object read.
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [" + refs(3, pages) +
               b"] /Count %d >>" % pages] + [b"<< /Type /Page /Parent 2 0 R >>"] * pages + [v4_encrypt(entries)]
    ids = b"<" + V4_ID.hex().encode() + b">"
    return classic(objects).replace(b"/Root 1 0 R", b"/Root 1 0 R /Encrypt %d 0 R /ID [%s %s]" %
                                    (len(objects), ids, ids))


def long_cfm_name(pages, length):
    return crypt_filter_pages(pages, b"/CF << /K0 << /CFM /" + b"A" * length + b" >> >> /StmF /K0 /StrF /K0")


def crypt_filter_keys_shared_prefix(pages, keys, length):
    prefix = b"P" * length
    cf = b" ".join(b"/" + prefix + b"%02d << /CFM /None >>" % i for i in range(keys))
    return crypt_filter_pages(pages, b"/CF << " + cf + b" >> /StmF /" + prefix + b"00 /StrF /" + prefix + b"00")


def nested_dicts_nul_strings_written(levels, dicts, strings, length):
    # The nested dictionaries of nested_dicts_written with strings of zero bytes before the
    # empty ones: a walk written as text writes each zero as a four-byte escape; one value's
    # text ends at its cap, whatever the ledger would still allow.
    body = (b"<</a" * (levels - 1) + b"<</x[" + (b"(" + b"\0" * length + b")") * strings + b"<<>>" * dicts + b"]>>" +
            b">>" * (levels - 1))
    return classic([b"<< /Type /Catalog /Pages 2 0 R /X 3 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>", body])


def nested_dicts_written(levels, dicts):
    # One object of levels nested dictionaries whose innermost holds dicts empty ones: a
    # walk written as text indents each by its level, every tab charged.
    body = b"<</a" * (levels - 1) + b"<</x[" + b"<<>>" * dicts + b"]>>" + b">>" * (levels - 1)
    return classic([b"<< /Type /Catalog /Pages 2 0 R /X 3 0 R >>", b"<< /Type /Pages /Kids [] /Count 0 >>", body])


def shared_pattern_resources(entries, spaces):
    # entries Pattern entries naming one coloured tiling pattern whose direct Resources holds
    # spaces direct Separation spaces: the dictionary is copied and walked once.
    patterns = b" ".join(b"/P%d 4 0 R" % i for i in range(entries))
    cs = b" ".join(b"/C%d [/Separation /I%d /DeviceRGB 5 0 R]" % (i, i) for i in range(spaces))
    pattern = stream(b"/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 "
                     b"/Resources << /ColorSpace << " + cs + b" >> >>", b"")
    return classic([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    b"<< /Type /Page /Parent 2 0 R /Resources << /Pattern << " + patterns + b" >> >> >>",
                    pattern, b"<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>"])


def mismatched_padded_object(entries, padding):
    # entries colour-space entries naming object 4, whose cross-reference offset holds
    # padding blanks and then an object of another number: every use reads the blanks again.
    out = bytearray(b"%PDF-1.6\n")
    offsets = []
    cs = b" ".join(b"/C%d 4 0 R" % i for i in range(entries))
    for i, body in enumerate([b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                              b"<< /Type /Page /Parent 2 0 R /Resources << /ColorSpace << " + cs + b" >> >> >>"]):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % (i + 1) + body + b"\nendobj\n"
    offsets.append(len(out))
    out += b" " * padding + b"9 0 obj null endobj\n"
    xref = len(out)
    out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % xref
    return bytes(out)



CXF_HEAD = b'<?xml version="1.0"?><cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core">'


def unknown_lengths(streams, size, padding):
    # Unfiltered spectral-data streams whose Length is unknown (-1, the real -2.0 that
    # rounds to it, or object 3 holding it), each a CxF document of size blanks, then
    # padding bytes: each stream's data ends at its endstream, never taking the whole file.
    lengths = (b"-1", b"-2.0", b"3 0 R")
    keys = b" ".join(b"/K%d %d 0 R" % (i, 4 + i) for i in range(streams))
    objects = [b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
               b"/SpectralData << " + keys + b" >> >>] >>",
               b"<< /Type /Pages /Kids [] /Count 0 >>", b"-1"]
    objects += [b"<< /Length " + lengths[i % 3] + b" >>\nstream\n" + CXF_HEAD + b" " * size + b"</cc:CxF>\nendstream"
                for i in range(streams)]
    objects.append(b"(" + b"x" * padding + b")")
    return classic(objects)


def nested_xref_hex_blanks(sections, blanks):
    # Cross-reference stream sections chained by Prev, each beginning inside the previous
    # one's hex string; all share one run of blanks in that string, read again by each, and
    # their stream data: the entries of objects 1 and 2.
    out = bytearray(b"%PDF-1.5\n")
    o1 = len(out)
    out += b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    o2 = len(out)
    out += b"2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
    data = b"".join(bytes([1]) + o.to_bytes(4, "big") + bytes(2) for o in (o1, o2))

    def head(k, prev):
        root = b"/Root 1 0 R " if k == 0 else b""
        chain = b"/Prev %010d " % prev if prev is not None else b""
        return (b"%d 0 obj << /Type /XRef /Size 3 /W [1 4 2] /Index [1 2] %s%s/Length %d /X <" %
                (100 + k, root, chain, len(data)))

    positions = []
    at = len(out)
    for k in range(sections):
        positions.append(at)
        at += len(head(k, 0 if k + 1 < sections else None))
    for k in range(sections):
        out += head(k, positions[k + 1] if k + 1 < sections else None)
    out += b" " * blanks + b"> >>\nstream\n" + data + b"\nendstream endobj\nstartxref\n%d\n%%%%EOF\n" % positions[0]
    return bytes(out)


def nested_pages_hex_blanks(pages, blanks):
    # Pages, each beginning inside the previous one's hex string; all share one run of
    # blanks in that string, read again by each.
    out = bytearray(b"%PDF-1.6\n")
    offsets = [len(out)]
    out += b"1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
    offsets.append(len(out))
    out += b"2 0 obj << /Type /Pages /Kids [" + refs(3, pages) + b"] /Count %d >> endobj\n" % pages
    for k in range(pages):
        offsets.append(len(out))
        out += b"%d 0 obj << /Type /Page /Parent 2 0 R /A <" % (3 + k)
    out += b" " * blanks + b"> >> endobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(offsets) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(offsets) + 1, xref)
    return bytes(out)


def descending_objects(pages):
    # Pages listed in the reverse of their order in the file: each is resolved just before
    # the one read last, which a file read through a window once refilled for every page.
    kids = b" ".join(b"%d 0 R" % (3 + pages - 1 - i) for i in range(pages))
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % pages]
    bodies += [b"<< /Type /Page /Parent 2 0 R >>"] * pages
    return xref_stream_document(bodies)


def predictor_short_rows(rows):
    # An object stream whose Flate data a PNG predictor undoes in rows of one byte: blanks,
    # then the page at the end, so that every row is read. Every row costs a step of each
    # stage, whatever little it delivers.
    page = b"<< /Type /Page /Parent 2 0 R >>"
    head = b"4 %010d " % (rows - 13 - len(page))  # 13: the length of the head
    blanks = rows - len(head) - len(page)

    def pieces():
        yield b"".join(b"\0" + bytes([c]) for c in head)
        left = blanks
        while left > 0:
            n = min(left, 1 << 22)
            yield b"\0 " * n
            left -= n
        yield b"".join(b"\0" + bytes([c]) for c in page)

    data = flate_pieces(pieces())
    bodies = [b"<< /Type /Catalog /Pages 2 0 R >>", b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
              stream(b"/Type /ObjStm /N 1 /First %d /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 1 >>"
                     % len(head), data),
              (3, 0)]
    return xref_stream_document(bodies)


def cxf_many_values(values):
    # Spectral data of an output intent: a CxF document whose one object holds many small
    # colour values, each kept in memory many times the size of its text.
    one = b'<cc:ReflectanceSpectrum StartWL="400">5</cc:ReflectanceSpectrum>'
    pieces = [CXF_HEAD, b'<cc:Resources><cc:ObjectCollection><cc:Object ObjectType="Target" Name="p0" Id="1">'
              b"<cc:ColorValues>"] + [one * 1000] * (values // 1000) + [one * (values % 1000)] + \
        [b"</cc:ColorValues><cc:DeviceColorValues><cc:ColorCMYK><cc:Cyan>0</cc:Cyan><cc:Magenta>0</cc:Magenta>"
         b"<cc:Yellow>0</cc:Yellow><cc:Black>0</cc:Black></cc:ColorCMYK></cc:DeviceColorValues></cc:Object>"
         b"</cc:ObjectCollection></cc:Resources></cc:CxF>"]
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/SpectralData << /K0 3 0 R >> >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>",
                    stream(b"/Filter /FlateDecode", flate_pieces(pieces))])


def cxf_intent(document):
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/SpectralData << /K0 3 0 R >> >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>", stream(b"/Filter /FlateDecode", flate(document))])


CXF_SIC_HEAD = (b'<?xml version="1.0" encoding="UTF-8"?>\n<cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core" '
                b'xmlns:sic="http://colorexchangeformat.com/CxF3-SpotInkCharacterisation">')


def cxf_spot_measurements(values, measurements):
    # measurements spot-ink measurements that name a spectrum the object of values colour
    # values does not hold: the object's names are gathered once, not once a measurement.
    return cxf_intent(
        CXF_SIC_HEAD + b'<cc:Resources><cc:ObjectCollection><cc:Object ObjectType="Target" Name="Big" Id="Big">'
        b"<cc:ColorValues>" + b'<cc:ReflectanceSpectrum StartWL="380">0.2</cc:ReflectanceSpectrum>' * values +
        b"</cc:ColorValues></cc:Object></cc:ObjectCollection></cc:Resources><cc:CustomResources>"
        b'<sic:SpotInkCharacterisation SpotInkName="Ink1" SubstrateName="C"><sic:MeasurementSet Background="Substrate">'
        + b'<sic:Measurement TintLevel="100" ObjectRef="Big" ReflectanceSpectrumName="zz"/>' * measurements +
        b"</sic:MeasurementSet></sic:SpotInkCharacterisation></cc:CustomResources></cc:CxF>")


def cxf_long_model(values, length):
    # A colour entry whose device model is length bytes long: it becomes part of the chart's
    # name in one pass over its text.
    return cxf_intent(
        CXF_SIC_HEAD + b'<cc:Resources><cc:ObjectCollection><cc:Object ObjectType="Target" Name="Big" Id="Big">'
        b"<cc:ColorValues>" +
        b'<cc:ReflectanceSpectrum ColorSpecification="m1" StartWL="380">0.2</cc:ReflectanceSpectrum>' * values +
        b"</cc:ColorValues></cc:Object></cc:ObjectCollection><cc:ColorSpecificationCollection>"
        b'<cc:ColorSpecification Id="m1"><cc:TristimulusSpec><cc:Illuminant>D50</cc:Illuminant><cc:Observer>2'
        b"</cc:Observer></cc:TristimulusSpec><cc:MeasurementSpec><cc:MeasurementType>Spectrum_Reflectance"
        b"</cc:MeasurementType><cc:Device><cc:Model>" + b"m/" * (length // 2) +
        b"</cc:Model><cc:DeviceIllumination>M1</cc:DeviceIllumination></cc:Device></cc:MeasurementSpec>"
        b"</cc:ColorSpecification></cc:ColorSpecificationCollection></cc:Resources></cc:CxF>")


def stitch_bounds_shared(bounds, inks):
    # One stitching function of many sub-functions (one CMYK function named again and
    # again) and equal bounds, the tint transform of every spot: each spot's colour is one
    # evaluation, which must not walk all the bounds.
    function = (b"<< /FunctionType 3 /Domain [0 2] /Functions [" + b"4 0 R " * bounds + b"] /Bounds [" +
                b"1.5 " * (bounds - 1) + b"] /Encode [" + b"0 1 " * bounds + b"] >>")
    spaces = b" ".join(b"/C%d [/Separation /S%d /DeviceCMYK 5 0 R]" % (i, i) for i in range(inks))
    return spots_document(spaces, [CMYK_FUNCTION, function])


def wide_alternate_inks(inks, channels):
    # Separation spaces whose alternate is one DeviceN space of many colorants: every ink's
    # colour is as wide as that alternate.
    names = b"[" + b" ".join(b"/A%d" % i for i in range(channels)) + b"]"
    tint = b"<< /FunctionType 2 /Domain [0 1] /C0 [" + b"0 " * channels + b"] /C1 [" + b"1 " * channels + b"] /N 1 >>"
    gray = b"<< /FunctionType 2 /Domain [" + b"0 1 " * channels + b"] /C0 [0] /C1 [1] /N 1 >>"
    spaces = b" ".join(b"/C%d [/Separation /S%d 5 0 R 4 0 R]" % (i, i) for i in range(inks))
    return spots_document(spaces, [tint, b"[/DeviceN 7 0 R /DeviceGray 6 0 R]", gray, names])


def case_variant_inks(letters):
    # 2^letters Separation spaces whose ink names are the case variants of one word:
    # distinct spot colours, one key of the loose ink-name match.
    word = b"abcdefghijklmnopqrstuvwxyz"[:letters]
    names = [bytes((c - 32) if (v >> i) & 1 else c for i, c in enumerate(word)) for v in range(1 << letters)]
    spaces = b" ".join(b"/C%d [/Separation /" % i + name + b" /DeviceCMYK 4 0 R]" for i, name in enumerate(names))
    return spots_document(spaces, [CMYK_FUNCTION])


def intent_profile_colorants(colorants):
    # An output intent whose profile (15 colours) has a colorant table of many entries: an
    # ink space holds at most 1295 inks.
    import struct
    table = bytearray(b"clrt\0\0\0\0" + struct.pack(">I", colorants))
    for _ in range(colorants):
        table += b"Ink".ljust(32, b"\0") + bytes(6)
    offset = 128 + 4 + 12
    header = bytearray(128)
    struct.pack_into(">I", header, 0, offset + len(table))
    header[8:12] = b"\x04\x20\x00\x00"
    header[12:16] = b"prtr"
    header[16:20] = b"FCLR"
    header[20:24] = b"Lab "
    header[36:40] = b"acsp"
    header[68:80] = struct.pack(">iii", 63190, 65536, 54061)
    profile = bytes(header) + struct.pack(">I", 1) + b"clrt" + struct.pack(">II", offset, len(table)) + bytes(table)
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/DestOutputProfile 3 0 R >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>",
                    stream(b"/N 15 /Filter /FlateDecode", flate(profile))])


def object_numbers_one_bucket(refs, nodes, objects, step=2357):
    # Objects numbered as multiples of one number (the bucket count of a hash of the
    # numbers): Pages nodes sharing one Kids array of many references to one object, every
    # reference a look-up in the object table.
    nums = [k * step for k in range(objects)]
    target, cat, root, page, kids = nums[1], nums[2], nums[3], nums[4], nums[5]
    node_numbers = nums[6:6 + nodes]
    bodies = {cat: b"<< /Type /Catalog /Pages %d 0 R >>" % root,
              root: b"<< /Type /Pages /Kids [" + b" ".join(b"%d 0 R" % x for x in node_numbers) + b"] /Count 1 >>",
              kids: b"[" + (b"%d 0 R " % target) * refs + b"%d 0 R]" % page,
              page: b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 1 1] >>" % root}
    for x in node_numbers:
        bodies[x] = b"<< /Type /Pages /Parent %d 0 R /Kids %d 0 R /Count 1 >>" % (root, kids)
    out = bytearray(b"%PDF-1.6\n")
    offsets = {}
    for number, body in bodies.items():
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 1\n0000000000 65535 f \n"
    for number in nums[1:]:
        if number in offsets:
            out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
        else:
            out += b"%d 1\n0000000000 00001 f \n" % number
    out += b"trailer\n<< /Size %d /Root %d 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (nums[-1] + 1, cat, xref)
    return bytes(out)


def printing_order_fallback(names, length, blanks):
    # One printing order of long names (a common prefix, then trailing blanks) in reverse
    # order and one order of a name of its own: no order holds them all, so the names are
    # taken one at a time, each look-up through every order.
    prefix = b"X" * (length - 8)
    pad = b"#20" * blanks
    inks = [b"/" + prefix + b"%08d" % i + pad for i in range(names)]
    order = b"[" + b" ".join(reversed(inks)) + b"]"
    own = b"/" + prefix + b"99999999" + pad
    spaces = (b"/DA [/DeviceN 5 0 R /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder 5 0 R >> >>] "
              b"/DB [/DeviceN [" + own + b"] /DeviceCMYK 4 0 R << /MixingHints << /PrintingOrder [" + own + b"] >> >>]")
    return spots_document(spaces, [CMYK_FUNCTION, order])


def alternate_chain_shared(spaces, depth):
    # Separation spaces sharing one chain of ICCBased spaces, each the Alternate of the
    # one before: every spot's colour follows the chain.
    alternates = [stream(b"/N 4 /Alternate " + (b"[/ICCBased %d 0 R]" % (6 + d) if d + 1 < depth else b"/DeviceCMYK"),
                         b"x") for d in range(depth)]
    names = b" ".join(b"/C%d [/Separation /S%d [/ICCBased 5 0 R] 4 0 R]" % (i, i) for i in range(spaces))
    return spots_document(names, [CMYK_FUNCTION] + alternates)


def cxf_many_colour_entries(entries, documents):
    # Spectral data of an output intent: several CxF documents of many colour entries of
    # one condition, each entry looked up by its Id.
    entry = (b'<cc:ColorSpecification Id="m%d"><cc:MeasurementSpec><cc:MeasurementType>Spectrum_Reflectance'
             b'</cc:MeasurementType><cc:Device><cc:DeviceIllumination>M0_Incandescent</cc:DeviceIllumination>'
             b'</cc:Device></cc:MeasurementSpec></cc:ColorSpecification>')
    document = (CXF_HEAD + b'<cc:Resources><cc:ObjectCollection><cc:Object ObjectType="Target" Name="O0" Id="O0">'
                b'<cc:ColorValues><cc:ReflectanceSpectrum ColorSpecification="m0" StartWL="380">'
                + b"0.5 " * 36 + b"</cc:ReflectanceSpectrum></cc:ColorValues></cc:Object></cc:ObjectCollection>"
                b"<cc:ColorSpecificationCollection>" + b"".join(entry % i for i in range(entries)) +
                b"</cc:ColorSpecificationCollection></cc:Resources></cc:CxF>")
    keys = b" ".join(b"/K%d %d 0 R" % (d, 3 + d) for d in range(documents))
    return classic([b"<< /Type /Catalog /Pages 2 0 R /OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX "
                    b"/SpectralData << " + keys + b" >> >>] >>",
                    b"<< /Type /Pages /Kids [] /Count 0 >>"] +
                   [stream(b"/Filter /FlateDecode", flate(document + b" " * d)) for d in range(documents)])


SHAPES = {
    # name: (seed, full)
    "01_calculator_programs": (lambda: calculator_programs(3, 3000), lambda: calculator_programs(300, 170000)),
    "02_shared_sampled_function": (lambda: shared_sampled_function(20, 1024),
                                   lambda: shared_sampled_function(10000, 2097152)),
    "03_printing_order": (lambda: printing_order(20, 20), lambda: printing_order(2000, 2000)),
    "03b_long_printing_order": (lambda: printing_order(2, 300), lambda: printing_order(1, 150000)),
    "04_empty_arrays": (lambda: empty_arrays(10, 100), lambda: empty_arrays(3000, 4000)),
    "05_object_stream_references": (lambda: object_stream_references(50, 1 << 20),
                                    lambda: object_stream_references(2000, 200 << 20)),
    "06_inherited_resources": (lambda: inherited_resources(50, 10), lambda: inherited_resources(8000, 200)),
    "07_one_cxf_stream_many_keys": (lambda: spectral_data(10, 1 << 16), lambda: spectral_data(300, 60 << 20)),
    "08_parent_chain": (lambda: parent_chain(200, 10), lambda: parent_chain(160000, 10)),
    "09_profile_file_names": (lambda: profile_file_names(50), lambda: profile_file_names(200000)),
    "10_sparse_object_numbers": (sparse_numbers, sparse_numbers),
    "11_long_filter_chain": (lambda: long_filter_chain(40), lambda: long_filter_chain(60000)),
    "11b_long_xref_filter_chain": (lambda: long_xref_filter_chain(40), lambda: long_xref_filter_chain(1000000)),
    "12_middle_stage_blanks": (lambda: middle_stage_blanks(3, 1 << 16), lambda: middle_stage_blanks(300, 255 << 20)),
    "13_intents_times_keys": (lambda: intents_times_keys(20, 20), lambda: intents_times_keys(12000, 7000)),
    "14_long_shared_name": (lambda: long_shared_name(20, 1 << 14), lambda: long_shared_name(5000, 15 << 20)),
    "14b_shared_colorants": (lambda: shared_colorants(20, 2000), lambda: shared_colorants(600, 1800000)),
    "14c_shared_names_array": (lambda: shared_names_array(20, 15, 1024),
                               lambda: shared_names_array(20000, 15, 1 << 20)),
    "15_raw_xref_sections": (lambda: raw_xref_sections(20, 1 << 14), lambda: raw_xref_sections(4096, 1 << 20)),
    "15b_raw_spectral_overlap": (lambda: raw_spectral_overlap(10, 1 << 14),
                                 lambda: raw_spectral_overlap(1000, 16 << 20)),
    "16_xml_empty_elements": (lambda: xml_empty_elements(1 << 14), lambda: xml_empty_elements(3881 * 4096)),
    "17_distinct_names": (lambda: distinct_names(5000), lambda: distinct_names(4000000)),
    "18_page_at_largest_number": (page_at_largest_number, page_at_largest_number),
    "19_short_names_shared": (lambda: short_names_shared(20, 1000), lambda: short_names_shared(100, 1000000, False)),
    "20_predictor_rows": (lambda: predictor_rows(2, 1, 16384),
                          lambda: predictor_rows(2, 15, 16777215, padding=100 << 20)),
    "21_printing_order_merge": (lambda: printing_order_merge(1000, 100), lambda: printing_order_merge(20000, 2000)),
    "22_rc4_long_string": (lambda: rc4_long_string(1 << 16), lambda: rc4_long_string((16 << 20) - 16)),
    "22b_long_cfm_name": (lambda: long_cfm_name(20, 4096), lambda: long_cfm_name(40000, 16777000)),
    "22c_crypt_filter_keys_shared_prefix": (lambda: crypt_filter_keys_shared_prefix(20, 4, 4096),
                                            lambda: crypt_filter_keys_shared_prefix(40000, 4, 16777000)),
    "22d_nested_dicts_written": (lambda: nested_dicts_written(40, 2000), lambda: nested_dicts_written(254, 2000000)),
    "22e_nested_dicts_nul_strings_written": (lambda: nested_dicts_nul_strings_written(40, 200, 3, 4096),
                                             lambda: nested_dicts_nul_strings_written(254, 2000000, 3, (16 << 20) - 64)),
    "23_shared_pattern_resources": (lambda: shared_pattern_resources(20, 100),
                                    lambda: shared_pattern_resources(2000, 2000)),
    "24_mismatched_padded_object": (lambda: mismatched_padded_object(20, 1 << 14),
                                    lambda: mismatched_padded_object(1000, 10 << 20)),
    "25_unknown_lengths": (lambda: unknown_lengths(6, 1 << 12, 1 << 14), lambda: unknown_lengths(200, 0, 10 << 20)),
    "26_nested_xref_hex_blanks": (lambda: nested_xref_hex_blanks(20, 1 << 14),
                                  lambda: nested_xref_hex_blanks(4000, 2 << 20)),
    "26b_nested_pages_hex_blanks": (lambda: nested_pages_hex_blanks(20, 1 << 14),
                                    lambda: nested_pages_hex_blanks(5000, 2 << 20)),
    "27_descending_objects": (lambda: descending_objects(800), lambda: descending_objects(1000000)),
    "28_predictor_short_rows": (lambda: predictor_short_rows(8192), lambda: predictor_short_rows(120 << 20)),
    "29_cxf_many_values": (lambda: cxf_many_values(1000), lambda: cxf_many_values(900000)),
    "29b_cxf_spot_measurements": (lambda: cxf_spot_measurements(100, 100),
                                  lambda: cxf_spot_measurements(20000, 20000)),
    "29c_cxf_long_model": (lambda: cxf_long_model(1, 1 << 14), lambda: cxf_long_model(1, 2 << 20)),
    "30_stitch_bounds_shared": (lambda: stitch_bounds_shared(1000, 100), lambda: stitch_bounds_shared(400000, 100000)),
    "31_wide_alternate_inks": (lambda: wide_alternate_inks(10, 1295), lambda: wide_alternate_inks(100000, 1295)),
    "32_case_variant_inks": (lambda: case_variant_inks(8), lambda: case_variant_inks(14)),
    "33_intent_profile_colorants": (lambda: intent_profile_colorants(2000),
                                    lambda: intent_profile_colorants(1600000)),
    "34_object_numbers_one_bucket": (lambda: object_numbers_one_bucket(200, 3, 60),
                                     lambda: object_numbers_one_bucket(100000, 12, 2357)),
    "35_printing_order_fallback": (lambda: printing_order_fallback(20, 64, 16),
                                   lambda: printing_order_fallback(230, 2000, 2000)),
    "36_alternate_chain_shared": (lambda: alternate_chain_shared(50, 20), lambda: alternate_chain_shared(100000, 99)),
    "37_cxf_many_colour_entries": (lambda: cxf_many_colour_entries(300, 3), lambda: cxf_many_colour_entries(10000, 10)),
}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("seed", "full"):
        sys.exit(__doc__)
    which = 0 if sys.argv[1] == "seed" else 1
    os.makedirs(sys.argv[2], exist_ok=True)
    for name, makers in SHAPES.items():
        data = makers[which]()
        with open(os.path.join(sys.argv[2], name + ".pdf"), "wb") as f:
            f.write(data)
        print("%s.pdf %d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
