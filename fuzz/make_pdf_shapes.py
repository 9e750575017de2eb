#!/usr/bin/env python3
"""Writes the hostile PDF shapes that once made the PDF reader run for minutes or run out
of memory, each as a small seed (for the PDF fuzz corpora) or at the size that showed the
fault (for timing an optimised build):

    fuzz/make_pdf_shapes.py seed DIR     small files, a few kilobytes each
    fuzz/make_pdf_shapes.py full DIR     the sizes of the reports (large content is Flate
                                         data, so most files stay small)

Every file is a valid document apart from its shape; read as a colour chart, each must end
with a read or a clear engine error, within seconds."""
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
