#!/usr/bin/env bash
# Makes the PDF fixtures of the PDF reader tests: a small test form written by hand,
# rewritten by qpdf (Debian package qpdf) as a plain file, with object streams, and
# encrypted (RC4 128-bit revision 3, AES-128 revision 4, each with an empty user
# password, AES-128 with object streams, whose Encrypt entry is only in the
# cross-reference stream, and RC4 with the user password "farbe"), linearized and in QDF form; and an
# incremental update appended by hand. Run from this folder; the outputs are committed.
set -euo pipefail
cat > form.pdf <<'PDF'
%PDF-1.4
1 0 obj << /Type /Catalog /Pages 2 0 R /OutputIntents [ << /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) /Info (Coated \(test\)) >> ] >> endobj
2 0 obj << /Type /Pages /Kids [ 3 0 R 5 0 R ] /Count 2 >> endobj
3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [ 0 0 200 200 ] /Resources << /ColorSpace << /CS0 [ /Separation /Orange /DeviceCMYK << /FunctionType 2 /Domain [0 1] /C0 [0 0 0 0] /C1 [0 0.6 1 0] /N 1 >> ] >> >> /Contents 4 0 R >> endobj
4 0 obj << /Length 44 >> stream
/CS0 cs 1 scn 10 10 100 100 re f 0 0 1 0 k
endstream endobj
5 0 obj << /Type /Page /Parent 2 0 R /MediaBox [ 0 0 100 100 ] >> endobj
6 0 obj << /Title (Test form) /Producer (hand) >> endobj
trailer << /Root 1 0 R /Size 7 /Info 6 0 R >>
%%EOF
PDF
qpdf form.pdf --object-streams=disable plain.pdf || [ $? -eq 3 ]
qpdf form.pdf --object-streams=generate objstm.pdf || [ $? -eq 3 ]
qpdf form.pdf --linearize --object-streams=generate linearized.pdf || [ $? -eq 3 ]
qpdf form.pdf --qdf --object-streams=generate qdf.pdf || [ $? -eq 3 ]
qpdf form.pdf --allow-weak-crypto --encrypt "" owner 128 --use-aes=n -- rc4.pdf || [ $? -eq 3 ]
qpdf form.pdf --encrypt "" owner 128 --use-aes=y -- aes.pdf || [ $? -eq 3 ]
qpdf form.pdf --encrypt "" owner 128 --use-aes=y -- --object-streams=generate aes_objstm.pdf || [ $? -eq 3 ]
qpdf form.pdf --allow-weak-crypto --encrypt farbe owner 128 --use-aes=n -- rc4_user.pdf || [ $? -eq 3 ]
python3 - <<'PY'
# An incremental update of plain.pdf: object 6 replaced, object 7 added, a second xref
# section whose trailer points back to the first through Prev.
import re
data = open('plain.pdf', 'rb').read()
start = int(re.findall(rb'startxref\s+(\d+)', data)[-1])
size = int(re.search(rb'/Size (\d+)', data).group(1))
root = re.search(rb'/Root (\d+ \d+ R)', data).group(1)
update = b''
offsets = {}
base = len(data)
def add(num, body):
    global update
    offsets[num] = base + len(update)
    update += b'%d 0 obj\n' % num + body + b'\nendobj\n'
info = int(re.search(rb'/Info (\d+) 0 R', data).group(1))
add(info, b'<< /Title (Updated form) >>')
add(size, b'<< /Note (added) >>')
xref = base + len(update)
update += b'xref\n%d 1\n%010d 00000 n \n%d 1\n%010d 00000 n \n' % (info, offsets[info], size, offsets[size])
update += b'trailer\n<< /Size %d /Root %s /Info %d 0 R /Prev %d >>\nstartxref\n%d\n%%%%EOF\n' % (size + 1, root, info, start, xref)
open('incremental.pdf', 'wb').write(data + update)
PY
rm form.pdf
