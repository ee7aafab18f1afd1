#!/usr/bin/env python3
"""The dev host's memory peak for hostile uploads, beside the 300 MB the host should stay under.

Starts LUMORA_BUILD_DIR/lumora-devhost (default build-release) on a free port with an empty
storage, uploads each input once to a fresh host, and reads the host's peak resident size
(VmHWM) from /proc after the answer. Inputs are written into a temporary folder:
  - a ZIP bomb: one entry of 1 GiB of zeros (about 1 MB compressed);
  - a DICOM file of 512 MiB (16384 x 16384 16-bit pixels).
"""
import http.client, json, os, socket, struct, subprocess, sys, tempfile, time, zipfile

ANCHOR_MB = 300
root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
devhost = os.path.join(root, os.environ.get('LUMORA_BUILD_DIR', 'build-release'), 'lumora-devhost')


def element(group, elem, vr, value):
    if isinstance(value, str):
        value = value.encode()
        if len(value) % 2:
            value += b'\0' if vr == 'UI' else b' '
    if vr in ('OB', 'OW'):
        return struct.pack('<HH2sHI', group, elem, vr.encode(), 0, len(value)) + value
    return struct.pack('<HH2sH', group, elem, vr.encode(), len(value)) + value


def write_big_dicom(path, size=16384 * 16384 * 2):
    sop, uid = '1.2.840.10008.5.1.4.1.1.7', '1.2.826.0.1.3680043.10.1234.99'
    meta = element(2, 1, 'OB', b'\0\1') + element(2, 2, 'UI', sop) + element(2, 3, 'UI', uid + '.1.1.1') + \
        element(2, 0x10, 'UI', '1.2.840.10008.1.2.1')
    meta = element(2, 0, 'UL', struct.pack('<I', len(meta))) + meta
    us = lambda v: struct.pack('<H', v)
    dataset = (element(8, 0x16, 'UI', sop) + element(8, 0x18, 'UI', uid + '.1.1.1') + element(8, 0x60, 'CS', 'OT') +
               element(0x10, 0x10, 'PN', 'Big^Upload') + element(0x10, 0x20, 'LO', 'LUM-BIG') +
               element(0x20, 0xd, 'UI', uid + '.1') + element(0x20, 0xe, 'UI', uid + '.1.1') +
               element(0x28, 2, 'US', us(1)) + element(0x28, 4, 'CS', 'MONOCHROME2') +
               element(0x28, 0x10, 'US', us(16384)) + element(0x28, 0x11, 'US', us(16384)) +
               element(0x28, 0x100, 'US', us(16)) + element(0x28, 0x101, 'US', us(16)) +
               element(0x28, 0x102, 'US', us(15)) + element(0x28, 0x103, 'US', us(0)))
    with open(path, 'wb') as f:
        f.write(b'\0' * 128 + b'DICM' + meta + dataset + struct.pack('<HH2sHI', 0x7fe0, 0x10, b'OW', 0, size))
        chunk = os.urandom(1 << 20)
        for _ in range(size >> 20):
            f.write(chunk)


def write_bomb(path):
    with zipfile.ZipFile(path, 'w', zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        with z.open('bomb.dcm', 'w', force_zip64=True) as f:
            zeros = b'\0' * (1 << 20)
            for _ in range(1024):
                f.write(zeros)


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def peak_kb(pid):
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    return -1


def measure(folder, upload):
    port = free_port()
    config = os.path.join(folder, 'config.json')
    with open(config, 'w') as f:
        json.dump({'HttpPort': port, 'StorageDirectory': os.path.join(folder, f'storage-{port}')}, f)
    host = subprocess.Popen([devhost, config, '--exit-after-seconds=600', '--exit-with-parent'],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(200):
            try:
                socket.create_connection(('127.0.0.1', port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        connection = http.client.HTTPConnection('127.0.0.1', port, timeout=600)
        with open(upload, 'rb') as body:
            connection.request('POST', '/instances', body=body,
                               headers={'Content-Length': str(os.path.getsize(upload)),
                                        'Content-Type': 'application/octet-stream'})
            answer = connection.getresponse()
            answer.read()
        return answer.status, peak_kb(host.pid)
    finally:
        host.terminate()
        host.wait()


def main():
    if not os.path.exists(devhost):
        sys.exit(f'{devhost} is missing: build it first (see README.md, benchmarks)')
    with tempfile.TemporaryDirectory(prefix='lumora-upload-memory-') as folder:
        inputs = [('ZIP bomb, 1 GiB in one entry', 'bomb.zip', write_bomb),
                  ('DICOM file of 512 MiB', 'big.dcm', write_big_dicom)]
        print(f'{"upload":34} {"status":>6} {"peak MB":>8} {"anchor MB":>9} {"ratio":>6}')
        for name, file, write in inputs:
            path = os.path.join(folder, file)
            write(path)
            status, peak = measure(folder, path)
            print(f'{name:34} {status:>6} {peak / 1024:>8.1f} {ANCHOR_MB:>9} {peak / 1024 / ANCHOR_MB:>6.3f}')
            os.remove(path)


if __name__ == '__main__':
    main()
