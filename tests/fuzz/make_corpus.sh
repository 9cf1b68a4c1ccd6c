#!/usr/bin/env bash
# Writes the seed files of every fuzz target into corpus/<target>/: small
# valid (or nearly valid) files of each format, made with sox, flac, oggenc
# and sndfile-convert where they write the format, and byte by byte here
# where they do not. Run it from anywhere; it replaces the seeds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
corpus=$here/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for t in wave-wav wave-aiff wave-flac wave-ogg wave-lm8953 rex peaks midifile xml xml-schema plist ini url \
         chunk text format austate; do
  rm -rf "${corpus:?}/$t"
  mkdir -p "$corpus/$t"
done

# Sample files from the reference tools.
sox -n -r 8000 -c 1 -b 16 "$corpus/wave-wav/mono16.wav" synth 0.004 sine 440
sox -n -r 8000 -c 2 -b 24 "$corpus/wave-wav/stereo24.wav" synth 0.004 sine 440 sine 660
sox -n -r 8000 -c 1 -e floating-point -b 32 "$corpus/wave-wav/float.wav" synth 0.004 sine 440
sox -n -r 8000 -c 1 -e u-law "$corpus/wave-wav/ulaw.wav" synth 0.004 sine 440
sox -n -r 8000 -c 1 -b 8 "$corpus/wave-wav/pcm8.wav" synth 0.004 sine 440
sox -n -r 8000 -c 1 -b 16 "$corpus/wave-aiff/mono16.aiff" synth 0.004 sine 440
sox -n -r 8000 -c 2 -e floating-point -b 32 "$corpus/wave-aiff/float.aifc" synth 0.004 sine 440
sox -n -r 8000 -c 1 -b 16 "$work/src.wav" synth 0.004 sine 440
sndfile-convert -dwvw16 "$work/src.wav" "$corpus/wave-aiff/dwvw16.aifc"
sndfile-convert -dwvw12 "$work/src.wav" "$corpus/wave-aiff/dwvw12.aifc"
flac -s -f "$work/src.wav" -o "$corpus/wave-flac/mono16.flac"
sox -n -r 8000 -c 2 -b 24 "$work/st.wav" synth 0.004 sine 440 sine 660
flac -s -f "$work/st.wav" -o "$corpus/wave-flac/stereo24.flac"
oggenc -Q -o "$corpus/wave-ogg/mono.ogg" "$work/src.wav"

python3 - "$corpus" <<'EOF'
import struct, sys, os
corpus = sys.argv[1]
def put(target, name, data):
    if isinstance(data, str): data = data.encode('utf-8')
    open(os.path.join(corpus, target, name), 'wb').write(data)
def chunk(cid, body, order='<'):
    pad = b'\0' if len(body) & 1 else b''
    return cid + struct.pack(order + 'I', len(body)) + body + pad

# WAV with every chunk the reader takes.
fmt = struct.pack('<HHIIHH', 1, 1, 8000, 16000, 2, 16)
data = b''.join(struct.pack('<h', (i * 997) % 20000 - 10000) for i in range(32))
smpl = struct.pack('<9I', 0, 0, 125000, 60, 0x20000000, 0, 0, 1, 0) + struct.pack('<6I', 1, 0, 4, 27, 0, 0)
inst = struct.pack('<7b', 60, -10, 0, 36, 84, 1, 127)
cue = struct.pack('<I', 2) + struct.pack('<6I', 0, 0, 0, 0, 0, 2) + struct.pack('<6I', 3, 0, 0, 0, 0, 30)
labels = b'adtl' + chunk(b'labl', struct.pack('<I', 0) + b'qx:start\0') + chunk(b'labl', struct.pack('<I', 1) + b'loop\0')
acid = struct.pack('<IhHIIHHf', 2, 60, 0x8000, 0, 4, 4, 4, 120.0)
body = b'WAVE' + chunk(b'fmt ', fmt) + chunk(b'smpl', smpl) + chunk(b'inst', inst) + chunk(b'cue ', cue) \
    + chunk(b'LIST', labels) + chunk(b'acid', acid) + chunk(b'data', data)
put('wave-wav', 'chunks.wav', chunk(b'RIFF', body))

# AIFF with markers and an instrument's loops.
def ext80(rate):
    import math
    e = int(math.floor(math.log2(rate)))
    m = int(rate * 2 ** (63 - e))
    return struct.pack('>HQ', e + 16383, m)
comm = struct.pack('>hIh', 1, 32, 16) + ext80(8000)
mark = struct.pack('>H', 2) + struct.pack('>HIB', 1, 4, 3) + b'one' + struct.pack('>HIB', 2, 28, 0) + b'\0'
instc = struct.pack('>6bh', 60, 5, 0, 127, 0, 127, 0) + struct.pack('>3H', 1, 1, 2) + struct.pack('>3H', 2, 1, 2)
ssnd = struct.pack('>II', 0, 0) + b''.join(struct.pack('>h', (i * 991) % 20000 - 10000) for i in range(32))
form = b'AIFF' + chunk(b'COMM', comm, '>') + chunk(b'MARK', mark, '>') + chunk(b'INST', instc, '>') + chunk(b'SSND', ssnd, '>')
put('wave-aiff', 'instrument.aiff', b'FORM' + struct.pack('>I', len(form)) + form)

# LM8953: a 32-byte header, then 12-bit samples two in three bytes.
head = bytearray(b'LM8953' + b' ' * 26)
head[22] = ord('I'); head[23] = 1; head[24] = 4; head[27] = 20
put('wave-lm8953', 'looped.lm', bytes(head) + bytes((i * 37) & 0xFF for i in range(48)))
head[22] = ord('N'); head[23] = 0; head[26] = 0x10
put('wave-lm8953', 'plain.lm', bytes(head) + bytes((i * 53) & 0xFF for i in range(31)))

# REX2 in the test library's toy layout.
def rex(channels, slices, ppq=61440):
    info = struct.pack('<9i', channels, 44100, len(slices), 120000, 120000, ppq, 4, 4, 16)
    return b'CAT ' + b'\0' * 4 + b'REX2' + info + b''.join(struct.pack('<ii', p, l) for p, l in slices)
put('rex', 'stereo.rx2', rex(2, [(0, 100), (256, 50), (15360, 200)], 512))
put('rex', 'mono.rx2', rex(1, [(0, 30)], 256))

# Peak caches: header, three levels, their peaks.
def peaks(kind, channels, levels):
    h = kind + struct.pack('<BBIII', channels, len(levels), 8000, 1700000000, 640)
    h += b''.join(struct.pack('<II', spp, n) for spp, n in levels)
    total = sum(n for _, n in levels) * channels
    return h + b''.join(struct.pack('<hh', 3000 + i, -2000 - i) for i in range(total))
put('peaks', 'rpkn.reapeaks', peaks(b'RPKN', 2, [(20, 8), (800, 1), (8000, 1)]))
put('peaks', 'rpkl.reapeaks', peaks(b'RPKL', 1, [(20, 4), (800, 1), (8000, 1)]))

# Standard MIDI files: format 0 with tempo, time signature and notes; format 1.
def vlq(n):
    out = [n & 0x7F]
    n >>= 7
    while n:
        out.insert(0, 0x80 | (n & 0x7F)); n >>= 7
    return bytes(out)
def track(events):
    body = b''.join(vlq(d) + e for d, e in events)
    return b'MTrk' + struct.pack('>I', len(body)) + body
t0 = track([(0, b'\xff\x03\x04lead'), (0, b'\xff\x51\x03\x07\xa1\x20'), (0, b'\xff\x58\x04\x03\x02\x18\x08'),
            (0, b'\x90\x3c\x64'), (240, b'\x3e\x50'), (240, b'\x80\x3c\x00'), (0, b'\x3e\x00'), (480, b'\xff\x2f\x00')])
put('midifile', 'format0.mid', b'MThd' + struct.pack('>IHHH', 6, 0, 1, 480) + t0)
t1 = track([(0, b'\xb0\x07\x64'), (10, b'\xe0\x00\x40'), (10, b'\xc0\x05'), (0, b'\xf0\x03\x7e\x7f\xf7'), (5, b'\xff\x2f\x00')])
put('midifile', 'format1.mid', b'MThd' + struct.pack('>IHHH', 6, 1, 2, 96) + t0 + t1)

# XML documents.
put('xml', 'bank.xml', '<?xml version="1.0" encoding="UTF-8"?>\n<qx:bank xmlns:qx="urn:qx" version="3">'
    '<qx:wave id="1" url="file:///a%20b.wav"><![CDATA[x < y]]>text &amp; &#x41;</qx:wave><!-- c --><?pi data?></qx:bank>\n')
put('xml', 'utf16.xml', '\ufeff<?xml version="1.0" encoding="UTF-16"?><a b="c">d</a>'.encode('utf-16-le'))
put('xml', 'latin1.xml', '<?xml version="1.0" encoding="ISO-8859-1"?><a>caf\xe9</a>'.encode('latin-1'))
put('xml', 'doctype.xml', '<!DOCTYPE a [<!ENTITY e "x">]><a>&e;&lt;</a>')
for name in ('bank.xml', 'utf16.xml'):
    put('xml-schema', name, open(os.path.join(corpus, 'xml', name), 'rb').read())
put('xml-schema', 'valid.xml', '<bank xmlns="urn:qx" version="3"><wave id="1" root="60"><loop>a</loop></wave></bank>')
put('xml-schema', 'invalid.xml', '<bank xmlns="urn:qx" version="x"><other/><wave root="300"/></bank>')

# Property lists: a first byte for the mutability, then the list.
plist = ('<?xml version="1.0" encoding="UTF-8"?>\n<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
         '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">\n<plist version="1.0"><dict>'
         '<key>version</key><integer>66051</integer><key>name</key><string>Untitled</string>'
         '<key>data</key><data>AAECAwQ=</data><key>gain</key><real>-0.5</real><key>on</key><true/>'
         '<key>when</key><date>2024-01-02T03:04:05Z</date><key>list</key><array><integer>-0x10</integer>'
         '<real>1e10</real><false/></array></dict></plist>\n')
for i in range(3): put('plist', 'dict%d.plist' % i, bytes([i]) + plist.encode())
put('plist', 'scalars.plist', b'\x00<real>nan</real>')

# The class-info state: whole dictionaries, and data blobs for a saved one.
state = ('<plist version="1.0"><dict><key>version</key><integer>66051</integer><key>type</key><integer>%d</integer>'
         '<key>subtype</key><integer>%d</integer><key>manufacturer</key><integer>%d</integer>'
         '<key>name</key><string>s</string><key>data</key><data>AQIDBAU=</data></dict></plist>'
         % tuple(struct.unpack('>I', c)[0] for c in (b'aumu', b'Prob', b'Test')))
put('austate', 'state.plist', b'\x00' + state.encode())
put('austate', 'preset-scope.plist', b'\x02' + state.encode())
put('austate', 'blob.bin', b'\x01\x01\x02\x03\x04\x05')

# Ini files.
put('ini', 'settings.ini', '\ufeff; settings\n[General]\nvolume=0.8\ncount=0x1A\non=true\n\n[Settings]\npath = /a/b c\n'
    'empty=\n[Preset]\nname=Grand Piano\nkey10=1\nkey2=2\n')
put('ini', 'crlf.ini', 'top=1\r\n[ Sec ]\r\nk=v=w\r\n;c\r\nbroken line\r\n')

# URLs and file names.
for i, u in enumerate(['file:///Users/a/b%20c.wav', 'sf2:///x.sf2;name=Grand+Piano;bank=0#3',
                       'http://user:pw@host:8080/p/a;x=1?q=2#f', 'idx://#5', 'res:skins/default.css',
                       'a:b/c.wav', 'C:/Samples/a.wav', 'rel/x%2.wav', 'vfs:///no/such']):
    put('url', 'url%d.txt' % i, u)

# Chunk files: a first byte for byte order and alignment.
riff = chunk(b'RIFF', b'QUIL' + chunk(b'name', b'bank') + chunk(b'LIST', b'adtl' + chunk(b'labl', b'\1\0\0\0one\0'))
             + chunk(b'utf6', 'h\u00e9'.encode('utf-16-le')) + chunk(b'vers', struct.pack('<I', 3)))
put('chunk', 'riff-le2.bin', b'\x00' + riff)
put('chunk', 'name-le1.bin', b'\x01' + chunk(b'name', b'odd') + chunk(b'vers', b'\1\0\0\0'))
put('chunk', 'form-be2.bin', b'\x02' + chunk(b'FORM', b'AIFF' + chunk(b'name', b'x', '>'), '>'))

# Text streams and conversions.
lines = '42\n-7\n0x1A\n010\n3.25\n1e308\ntrue\nno\n255\ncaf\u00e9 \u20ac \U0001F3B9\n'
put('text', 'utf8.txt', lines)
put('text', 'utf8-bom.txt', '\ufeff' + lines)
put('text', 'utf16le.txt', '\ufeff'.encode('utf-16-le') + lines.encode('utf-16-le'))
put('text', 'utf16be.txt', '\ufeff'.encode('utf-16-be') + lines.encode('utf-16-be'))

# Scanner inputs, one per format of the target.
for i, s in enumerate(['12 34 -56', '-9000000000:12%7', '1.5 -2.25e3 1e-9', 'word x', 'abc210zz',
                       'ff-17', 'v3.1 abcdef', '1 2 word 4.5e1']):
    put('format', 'scan%d.bin' % i, bytes([i]) + s.encode())
EOF
