#!/usr/bin/env python3
"""pack.py: the site's data for a browser, light and cacheable.

Usage: pack.py DATA SITE ENGINE_JS ENGINE_WASM CHECK_OUTPUT

Writes into SITE:
- the data set in a few archives, each compressed with xz and named after
  its content's hash, so that a browser keeps it for good and a new data set
  is a new name: "music" (the modules), "scenes", "pictures" (the rest the
  software device reads) and "card" (the 3dfx device's .3DF textures, which
  the page fetches only when the card is asked for);
- the engine's code and WebAssembly, gzip-compressed, named the same way;
- pyx-files.json, the one file the page fetches anew on every visit: the
  names, sizes and groups of all the above, and the show's chapters (each
  part's name and start in seconds, and the show's length, the end of the
  end scroller's first pass, from the data set's own timeline check,
  pyx-forge --check).

An archive, once unpacked, is a sequence of entries: the path's length (2
bytes, little-endian), the path (UTF-8, '/' separated, relative to the data
folder), the file's size (4 bytes, little-endian), the file's bytes. Packed
pictures (gzip files) are stored unpacked: the engine reads a plain file
through the same gzip reader, and xz packs the plain pictures smaller.
A module (.xm) is stored as its even bytes followed by its odd bytes: its
16-bit samples' low and high bytes apart, which xz packs about a tenth
smaller; the page puts them back together as it unpacks.
"""
import gzip
import hashlib
import json
import lzma
import multiprocessing
import os
import re
import struct
import sys


def group_of(rel):
    top = rel.split('/', 1)[0].lower()
    if top == '3df':
        return 'card'
    if rel.lower().endswith('.xm'):
        return 'music'
    if top == 'scenes':
        return 'scenes'
    return 'pictures'


def archive(data, paths):
    out = bytearray()
    for rel in paths:
        with open(os.path.join(data, rel), 'rb') as f:
            body = f.read()
        if body[:2] == b'\x1f\x8b':
            try:
                body = gzip.decompress(body)
            except OSError:
                pass  # kept as it is: the engine reports what it finds
        if rel.lower().endswith('.xm'):
            body = body[0::2] + body[1::2]
        name = rel.encode('utf-8')
        out += struct.pack('<H', len(name)) + name + struct.pack('<I', len(body)) + body
    return bytes(out)


def pack_group(job):
    data, group, paths = job
    raw = archive(data, paths)
    return group, len(raw), lzma.compress(raw, preset=9 | lzma.PRESET_EXTREME)


def hashed(site, stem, ext, payload):
    digest = hashlib.sha256(payload).hexdigest()[:12]
    name = '%s.%s.%s' % (stem, digest, ext)
    with open(os.path.join(site, name), 'wb') as f:
        f.write(payload)
    return name


def chapters(check_text):
    # "  12 tunnel      310.01 s -  348.41 s   (module ...": number, name, start
    # (and the last part's end: the show's length)
    parts = []
    end = 0.0
    for line in check_text.splitlines():
        m = re.match(r'^\s*(\d+)\s+(.+?)\s+([0-9.]+) s -\s+([0-9.]+) s', line)
        if m and int(m.group(1)) == len(parts) + 1:
            name = re.sub(r'\s*\(.*\)$', '', m.group(2))
            parts.append({'part': int(m.group(1)), 'name': name, 'start': float(m.group(3))})
            end = float(m.group(4))
    if len(parts) != 18:
        sys.exit('pack.py: the timeline check did not list the eighteen parts')
    return parts, end


def main():
    data, site, engine_js, engine_wasm, check = sys.argv[1:6]
    groups = {}
    for root, dirs, files in os.walk(data):
        dirs.sort()
        for name in sorted(files):
            rel = os.path.relpath(os.path.join(root, name), data).replace(os.sep, '/')
            groups.setdefault(group_of(rel), []).append(rel)
    parts, length = chapters(open(check).read())
    manifest = {'data': [], 'engine': {}, 'chapters': parts, 'length': length}
    jobs = [(data, g, groups[g]) for g in ('music', 'scenes', 'pictures', 'card') if g in groups]
    with multiprocessing.Pool() as pool:
        packs = pool.map(pack_group, jobs)
    for group, unpacked, packed in packs:
        name = hashed(site, group, 'pxa.xz', packed)
        manifest['data'].append({'group': group, 'file': name, 'size': len(packed), 'unpacked': unpacked,
                                 'files': len(groups[group]), 'card': group == 'card'})
    for key, path, ext in (('js', engine_js, 'js.gz'), ('wasm', engine_wasm, 'wasm.gz')):
        with open(path, 'rb') as f:
            packed = gzip.compress(f.read(), compresslevel=9, mtime=0)
        manifest['engine'][key] = {'file': hashed(site, 'pyx', ext, packed), 'size': len(packed)}
    with open(os.path.join(site, 'pyx-files.json'), 'w') as f:
        json.dump(manifest, f, indent=1)
    total = sum(d['size'] for d in manifest['data'] if not d['card'])
    total += sum(e['size'] for e in manifest['engine'].values())
    print('site data: %.2f MB to fetch for the software device' % (total / 1048576.0))


if __name__ == '__main__':
    main()
