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
         chunk text format austate sfz exs akai import document soundfont state stylesheet image settings; do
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
# Instruments. Samples are named as the fuzz targets' folder holds them
# (a.wav, b.wav, Samples/a.wav, inc.sfz).
put('sfz', 'groups.sfz', '// piano\n#define $LO 40\n<control> default_path=Samples\n'
    '<global> ampeg_release=0.5 sw_lokey=24 sw_hikey=26 sw_default=25\n'
    '<group> sw_last=25 lokey=$LO hikey=60 fil_type=lpf_2p cutoff=800 fil_veltrack=1200 fileg_depth=600\n'
    '<region> sample=a.wav pitch_keycenter=c4 loop_mode=loop_continuous loop_start=10 loop_end=300\n'
    '<region> sample=b.wav key=62 offset=20 amplfo_depth=3 amplfo_freq=2 pitchlfo_depth=50\n'
    '/* block */ <group> sw_last=24 seq_length=2 seq_position=1 on_locc64=10 hibend=4000\n'
    '<region> sample=a.wav lovel=1 hivel=64 volume=-6 pan=-20 transpose=12 tune=-10 trigger=release\n')
put('sfz', 'include.sfz', '#include "inc.sfz"\n<region> sample=Samples\\a.wav lokey=$K loopmode=loop_sustain\n')
def le32(v): return struct.pack('<I', v)
def exs_chunk(kind, cid, name, body, little=True):
    order = '<' if little else '>'
    sig = b'TBOS' if little else b'SOBT'
    h = bytes([1 if little else 0, 1, 0, kind]) + struct.pack(order + 'II', len(body), cid) + b'\0' * 4 + sig
    return h + name.encode().ljust(64, b'\0')[:64] + body
def exs_file(little):
    order = '<' if little else '>'
    zone = bytearray(132)
    zone[0] = 0x08; zone[1] = 60; zone[2] = 0xF6; zone[6] = 36; zone[7] = 72; zone[9] = 1; zone[10] = 100
    zone[20:24] = struct.pack(order + 'I', 10); zone[24:28] = struct.pack(order + 'I', 300); zone[33] = 1
    zone[80] = 2; zone[88:92] = struct.pack(order + 'I', 5); zone[92:96] = struct.pack(order + 'I', 7)
    zone[124:128] = struct.pack(order + 'f', -3.0)
    group = bytearray(100)
    group[0] = 0xFA; group[1] = 20; group[5] = 0; group[6] = 127; group[41] = 10; group[88] = 0; group[89] = 127
    params = bytearray(304)
    params[0:4] = struct.pack(order + 'I', 100)
    pairs = [(44, 1), (243, 4), (30, 600), (29, 200), (63, 80), (61, 12), (62, 3), (167, 20), (83, 40),
             (7, -3), (173, 8), (174, -3), (175, -1), (176, 700), (177, 0), (4, 2)]
    for i, (pid, v) in enumerate(pairs):
        params[4 + i] = pid
        params[104 + 2 * i:106 + 2 * i] = struct.pack(order + 'h', v)
    sample = bytearray(336)
    sample[80:88] = b'Disk:Old'
    return (exs_chunk(0, 0, 'inst', bytes(20), little) + exs_chunk(4, 0, 'par', bytes(params), little)
            + exs_chunk(3, 7, 'a.wav', bytes(sample), little) + exs_chunk(2, 5, 'grp', bytes(group), little)
            + exs_chunk(1, 0, 'zone', bytes(zone), little))
put('exs', 'little.exs', exs_file(True))
put('exs', 'big.exs', exs_file(False))
def riff_chunk(cid, body):
    return cid + le32(len(body)) + body + (b'\0' if len(body) & 1 else b'')
def akai_zone(name, extra):
    z = bytearray(46)
    z[1] = len(name); z[2:2 + len(name)] = name.encode(); z[35] = 127; z[43] = 1
    for at, v in extra.items(): z[at] = v & 0xFF
    return riff_chunk(b'zone', bytes(z))
def akai_bytes(size, extra):
    b = bytearray(size)
    for at, v in extra.items(): b[at] = v & 0xFF
    return bytes(b)
kgrp = riff_chunk(b'kgrp', riff_chunk(b'kloc', akai_bytes(16, {4: 36, 5: 72, 6: 2, 10: 20, 11: 30, 14: 3}))
                  + riff_chunk(b'env ', akai_bytes(18, {1: 10, 2: 50, 3: 40, 4: 30, 6: 90, 7: 70, 10: 0xCE}))
                  + riff_chunk(b'env ', akai_bytes(18, {1: 20, 5: 80, 9: 40}))
                  + riff_chunk(b'env ', akai_bytes(18, {2: 20, 5: 50}))
                  + riff_chunk(b'filt', akai_bytes(10, {1: 1, 2: 60, 3: 20, 4: 5, 5: 10}))
                  + akai_zone('a', {34: 0, 35: 80, 36: 5, 37: 1, 39: 10, 40: 3, 41: 2, 42: 0xF6})
                  + akai_zone('b', {34: 81, 40: 1}) + akai_zone('', {}))
kgrp2 = riff_chunk(b'kgrp', riff_chunk(b'kloc', akai_bytes(16, {4: 73, 5: 96}))
                   + riff_chunk(b'filt', akai_bytes(10, {1: 23, 2: 40, 3: 60})) + akai_zone('a', {40: 4}))
body = (b'APRG' + riff_chunk(b'prg ', bytes(6)) + riff_chunk(b'out ', akai_bytes(8, {1: 85, 2: 50, 3: 20}))
        + riff_chunk(b'tune', akai_bytes(22, {1: 1, 2: 10, 15: 2, 16: 12, 18: 1}))
        + riff_chunk(b'lfo ', akai_bytes(12, {1: 1, 2: 150, 3: 20, 4: 50, 7: 30, 9: 20}))
        + riff_chunk(b'lfo ', akai_bytes(12, {1: 4, 2: 50, 5: 1, 6: 1}))
        + riff_chunk(b'mods', akai_bytes(38, {5: 5, 7: 6, 9: 1, 15: 2, 27: 1, 29: 1, 33: 3}))
        + kgrp + kgrp2)
put('akai', 'program.akp', b'RIFF' + le32(len(body)) + body)
EOF

# Seeds of several files: the main file, then each further file after a
# line "--8<-- NAME"; the first byte picks the target's variant.
python3 - "$corpus" "$here/findings" <<'EOF'
import struct, sys, os, zlib
corpus, findings = sys.argv[1], sys.argv[2]
def put(target, name, data):
    if isinstance(data, str): data = data.encode('utf-8')
    open(os.path.join(corpus, target, name), 'wb').write(data)
def b(x): return x.encode('utf-8') if isinstance(x, str) else x
def files(main, *others):
    out = b(main)
    for name, data in others: out += b'\n--8<-- ' + name.encode() + b'\n' + b(data)
    return out
def le16(v): return struct.pack('<H', v)
def le32(v): return struct.pack('<I', v)
def wave(frames, rate=8000):
    data = b''.join(struct.pack('<h', (i * 397) % 20000 - 10000) for i in range(frames))
    fmt = struct.pack('<HHIIHH', 1, 1, rate, rate * 2, 2, 16)
    body = b'WAVE' + b'fmt ' + le32(len(fmt)) + fmt + b'data' + le32(len(data)) + data
    return b'RIFF' + le32(len(body)) + body
def png(w, h):
    def c(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d))
    raw = b''.join(b'\0' + b''.join(bytes([(x * 40) & 255, (y * 60) & 255, 90, 200]) for x in range(w)) for y in range(h))
    return (b'\x89PNG\r\n\x1a\n' + c(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0))
            + c(b'IDAT', zlib.compress(raw)) + c(b'IEND', b''))

# Imports with their samples and includes on disk.
put('import', 'sfz-include.bin', b'\x00' + files(
    '#define $KEY 60\n<control> default_path=s/\n#include "inc.sfz"\n<group> loop_mode=one_shot\n'
    '<region> sample=../a.wav lokey=$KEY\n',
    ('inc.sfz', '<region> sample=../b.wav hikey=59 tune=-20\n'), ('b.wav', wave(40))))
put('import', 'exs.bin', b'\x01' + open(os.path.join(corpus, 'exs', 'little.exs'), 'rb').read())
put('import', 'akai.bin', b'\x02' + open(os.path.join(corpus, 'akai', 'program.akp'), 'rb').read())

# The four documents, as the writer writes them, and an older program.
program = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:program xmlns:qx="http://quillo.audio/schemas/3.0/program" qx:created-by="30007" qx:name="Two" qx:icon="icon.png">
   <qx:wave qx:id="1" qx:path="a.wav" qx:root="C3"/>
   <qx:wave qx:id="2" qx:path="b.wav"/>
   <qx:bounds qx:low-key="C-1" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
   <qx:group qx:name="G">
      <qx:region qx:mode="RAM" qx:wave="1">
         <qx:bounds qx:low-key="C-1" qx:high-key="B3" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
      <qx:region qx:mode="RAM" qx:wave="2">
         <qx:bounds qx:low-key="C4" qx:high-key="G9" qx:low-vel="0" qx:high-vel="127"/>
      </qx:region>
   </qx:group>
</qx:program>
"""
performance = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:performance xmlns:qx="http://quillo.audio/schemas/3.0/performance" qx:created-by="30007" qx:name="P">
   <qx:slot qx:program="two.qxprog" qx:channel="5" qx:quality="Higher"><qx:volume qx:value="-6.0206 dB"/><qx:send><qx:level qx:value="-12.0412 dB"/></qx:send></qx:slot>
</qx:performance>
"""
matrix = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:wavematrix xmlns:qx="http://quillo.audio/schemas/3.0/wavematrix" qx:created-by="30007">
   <qx:wave qx:id="1" qx:path="a.wav"/>
</qx:wavematrix>
"""
bank = """<?xml version="1.0" encoding="UTF-8" standalone="no"?>
<qx:bank xmlns:qx="http://quillo.audio/schemas/3.0/bank" qx:created-by="30007"><qx:performance qx:path="p.qxperf" qx:active="true"/></qx:bank>
"""
older = program.replace('3.0/program', '2.0/program').replace('qx:created-by="30007" ', '')
for unchecked in (0, 4):
    tag = '-unchecked' if unchecked else ''
    put('document', 'program' + tag + '.bin', bytes([0 | unchecked]) + files(program, ('b.wav', wave(30)), ('icon.png', png(4, 3))))
    put('document', 'performance' + tag + '.bin', bytes([1 | unchecked]) + files(performance, ('two.qxprog', program)))
    put('document', 'matrix' + tag + '.bin', bytes([2 | unchecked]) + files(matrix))
    put('document', 'bank' + tag + '.bin', bytes([3 | unchecked]) + files(bank, ('p.qxperf', performance), ('two.qxprog', program)))
put('document', 'older-program.bin', b'\x00' + files(older))

# SoundFont 2: one preset over one instrument of two zones over two samples.
def ck(cid, body): return cid + le32(len(body)) + body + (b'\0' if len(body) & 1 else b'')
def lst(kind, body): return ck(b'LIST', kind + body)
def name20(n): return n.encode().ljust(20, b'\0')[:20]
samples = (b''.join(struct.pack('<h', (i * 997) % 16000 - 8000) for i in range(200)) + bytes(92)
           + b''.join(struct.pack('<h', (i * 331) % 16000 - 8000) for i in range(120)) + bytes(92))
info = lst(b'INFO', ck(b'ifil', struct.pack('<HH', 2, 1)) + ck(b'isng', b'EMU8000\0') + ck(b'INAM', b'Fuzz\0\0'))
sdta = lst(b'sdta', ck(b'smpl', samples))
phdr = name20('Piano') + struct.pack('<HHHIII', 0, 0, 0, 0, 0, 0) + name20('EOP') + struct.pack('<HHHIII', 0, 0, 1, 0, 0, 0)
pbag = struct.pack('<HH', 0, 0) + struct.pack('<HH', 1, 0)
pgen = struct.pack('<HH', 41, 0) + struct.pack('<HH', 0, 0)
inst = name20('Keys') + le16(0) + name20('EOI') + le16(2)
ibag = struct.pack('<HH', 0, 0) + struct.pack('<HH', 3, 0) + struct.pack('<HH', 6, 0)
igen = (struct.pack('<HBB', 43, 0, 59) + struct.pack('<HH', 54, 1) + struct.pack('<HH', 53, 0)
        + struct.pack('<HBB', 43, 60, 127) + struct.pack('<Hh', 51, -3) + struct.pack('<HH', 53, 1) + struct.pack('<HH', 0, 0))
shdr = (name20('Low') + struct.pack('<IIIIIBbHH', 0, 200, 20, 180, 22050, 48, 0, 0, 1)
        + name20('High') + struct.pack('<IIIIIBbHH', 246, 366, 260, 350, 22050, 72, -5, 0, 1)
        + name20('EOS') + bytes(26))
pdta = lst(b'pdta', ck(b'phdr', phdr) + ck(b'pbag', pbag) + ck(b'pmod', bytes(10)) + ck(b'pgen', pgen) + ck(b'inst', inst)
           + ck(b'ibag', ibag) + ck(b'imod', bytes(10)) + ck(b'igen', igen) + ck(b'shdr', shdr))
body = b'sfbk' + info + sdta + pdta
put('soundfont', 'two-zones.sf2', b'RIFF' + le32(len(body)) + body)

# States: a program over a wave it names, and a wave with its audio inside;
# through the reader (0), the instance (1), and with a project folder (2).
def riff_string(cid, text): return ck(cid, text.encode() + b'\0')
def file_chunk(url): return ck(b'file', riff_string(b'url', url) + ck(b'time', bytes(8)) + ck(b'size', bytes(8)))
stored = program.replace('a.wav', 'idx://#0').replace('b.wav', 'idx://#0').replace(' qx:icon="icon.png"', '')
by_reference = (ck(b'vers', le32(30007))
                + ck(b'wave', file_chunk('file:///gone/a.wav') + riff_string(b'name', 'a.wav'))
                + ck(b'prgm', file_chunk('file:///gone/Two.qxprog') + ck(b'data', stored.encode())))
embedded = (ck(b'vers', le32(30007))
            + ck(b'wave', file_chunk('file:///gone/a.wav') + ck(b'data', wave(3000)) + riff_string(b'name', 'a.wav')
                 + ck(b'loop', riff_string(b'name', 'L') + ck(b'mode', le32(1)) + ck(b'bnds', struct.pack('<QQ', 10, 900))))
            + ck(b'prgm', file_chunk('file:///gone/Two.qxprog') + ck(b'data', stored.encode())))
for road in (0, 1, 2):
    put('state', 'by-reference-%d.bin' % road, bytes([road]) + by_reference)
    put('state', 'embedded-%d.bin' % road, bytes([road]) + embedded)
put('state', 'older-layout.bin', b'\x00' + ck(b'vers', le32(20000)) + ck(b'wave', file_chunk('file:///gone/a.wav')))

# Style sheets with the sheets they import and the pictures they name.
put('stylesheet', 'imports.bin', files(
    '@import "base.skin";\n@import url(more.skin);\npane#main.dark { background: url(back.png); font: bold 12 white; }\n'
    'button.big:over { fill: linear-gradient(top, red, blue); frame: 1 black; }\nlabel { font: +2; inset: 2 3; }\n',
    ('base.skin', 'frame { weight: 2; spacing: 4; }\ndial.small { fill: inherit; }\n'),
    ('more.skin', '@import "base.skin";\nthumb { background: url(back.png) 1 2 3 4; }\n'),
    ('back.png', png(6, 5))))
put('stylesheet', 'default.bin', '@import "@default";\npane { fill: red; }\n')

# Pictures: a PNG with alpha, and JPEGs of the reproducers' kind with a
# size that decodes.
put('image', 'rgba.png', png(7, 5))
for name in ('jpeg-base-8k.jpg', 'jpeg-prog-8k.jpg'):
    j = bytearray(open(os.path.join(findings, 'image', name), 'rb').read())
    at = 2
    while at + 9 < len(j):
        if j[at + 1] in (0xC0, 0xC2):
            j[at + 5:at + 9] = struct.pack('>HH', 16, 16)
            break
        at += 2 + (j[at + 2] << 8 | j[at + 3])
    put('image', name.replace('-8k', '-16'), bytes(j))

# Settings as the sampler writes them.
put('settings', 'settings.ini', '[Global]\nCompat=30007\nNumPaths=2\nPath0=/tmp\nAlias0=Temporary\nURL1=file:///tmp\n\n'
    '[Settings]\nSaveAllWavesInFXB=1\nInterpolation=2\nOctaveOffset=-1\nAutoMapLowKey=36\nKnobMode=1\n\n'
    '[External Controllers]\nController0=7\n\n[Assignable Automation Parameters]\nAutoParam0=0.5\n\n'
    '[Outputs]\nOutput0=1\n')
EOF
