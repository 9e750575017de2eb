#!/usr/bin/env bash
# Makes chart_form.pdf, the PDF test form of the chart reader tests: one page whose
# resources hold a Separation spot colour "Brand Orange" over Lab, a DeviceN space of
# "Green" and "Blue" over Lab (a calculator function), a DeviceN overprint of cyan and
# "Brand Orange" over DeviceCMYK with an overprinting graphics state, and a PDF/X output
# intent embedding the Gray profile of the Debian package icc-profiles-free. Written by
# hand, then rewritten by qpdf (Debian package qpdf) with compressed object streams. Run
# from this folder; the output is committed.
set -euo pipefail
profile=/usr/share/color/icc/Gray.icc
[ -f "$profile" ] || profile=../icc/Gray.icc
python3 - "$profile" <<'PY'
import sys
profile = open(sys.argv[1], 'rb').read()
program = b'{ 1 index -40 mul 1 index -60 mul add 100 add 2 index -70 mul 2 index 10 mul add ' \
          b'3 index 50 mul 3 index -60 mul add 5 3 roll pop pop }'
content = b'/GS0 gs /CS0 cs 1 scn 10 10 50 50 re f /CS1 cs 1 0 scn 70 10 50 50 re f ' \
          b'/CS2 cs 1 1 scn 130 10 50 50 re f'
def stream(entries, data):
    return b'<< ' + entries + b' /Length %d >>\nstream\n' % len(data) + data + b'\nendstream'
objects = [
    b'<< /Type /Catalog /Pages 2 0 R /OutputIntents [ << /Type /OutputIntent /S /GTS_PDFX '
    b'/OutputConditionIdentifier (Gray test) /Info (Gray) /DestOutputProfile 6 0 R >> ] >>',
    b'<< /Type /Pages /Kids [ 3 0 R ] /Count 1 >>',
    b'<< /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 80 ] /Contents 4 0 R /Resources << '
    b'/ExtGState << /GS0 << /Type /ExtGState /OP true /op true /OPM 1 >> >> '
    b'/ColorSpace << '
    b'/CS0 [ /Separation /Brand#20Orange [ /Lab << /WhitePoint [ 0.9642 1 0.8249 ] /Range [ -128 127 -128 127 ] >> ] '
    b'<< /FunctionType 2 /Domain [ 0 1 ] /C0 [ 100 0 0 ] /C1 [ 62 48 68 ] /N 1 >> ] '
    b'/CS1 [ /DeviceN [ /Green /Blue ] [ /Lab << /WhitePoint [ 0.9642 1 0.8249 ] >> ] 5 0 R ] '
    b'/CS2 [ /DeviceN [ /Cyan /Brand#20Orange ] /DeviceCMYK '
    b'<< /FunctionType 2 /Domain [ 0 1 0 1 ] /C0 [ 0 0 0 0 ] /C1 [ 1 0 0 0 ] /N 1 >> ] >> >> >>',
    stream(b'', content),
    stream(b'/FunctionType 4 /Domain [ 0 1 0 1 ] /Range [ 0 100 -128 127 -128 127 ]', program),
    stream(b'/N 1', profile),
]
out = b'%PDF-1.6\n%\xe2\xe3\xcf\xd3\n'
offsets = []
for i, body in enumerate(objects):
    offsets.append(len(out))
    out += b'%d 0 obj\n' % (i + 1) + body + b'\nendobj\n'
xref = len(out)
out += b'xref\n0 %d\n0000000000 65535 f \n' % (len(objects) + 1)
for o in offsets:
    out += b'%010d 00000 n \n' % o
out += b'trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (len(objects) + 1, xref)
open('chart_form_raw.pdf', 'wb').write(out)
PY
qpdf chart_form_raw.pdf --object-streams=generate --compress-streams=y chart_form.pdf || [ $? -eq 3 ]
rm chart_form_raw.pdf
