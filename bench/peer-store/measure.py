#!/usr/bin/env python3
"""A 100-instance study sent to a peer by the dev host, beside curl posting the same files.

    bench/peer-store/measure.py [--rounds=N] [--sizes=PIXELS,PIXELS...]

Starts two LUMORA_BUILD_DIR/lumora-devhost processes (default build-release) on free ports of
127.0.0.1: the sender, holding one generated study of 100 instances (99 CT slices of
PIXELS x PIXELS 16-bit pixels and a structured report), and the peer, whose address is the
sender's peer "target". Each size is measured with hosts of its own; by default 512 (files of
about 520 kB, as a CT slice) and 64 (about 9 kB: the cost of each request shows). Each round, in turns, with the peer's copy of the study
deleted before each transfer:
  - ours: POST /peers/target/store {"Resources": [study], "Synchronous": true} on the sender;
  - curl, one process: `curl --data-binary @file URL --next ...`, every file posted to the peer's
    /instances one after the other over one kept-alive connection;
  - curl, one process per file: what a shell loop over the files does.
Each transfer must end with the 100 instances on the peer. Prints the median time of each, the
bytes per second, and the ratio of the dev host's speed per byte to each curl form's (1 or more:
at least as fast). Figures from a machine shared with other work move by tens of percent.
"""
import http.client, json, os, shutil, socket, statistics, subprocess, sys, tempfile, time

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.join(root, os.environ.get('LUMORA_BUILD_DIR', 'build-release'))
devhost = os.path.join(build, 'lumora-devhost')
generator = os.path.join(build, 'lumora-sample-data')
INSTANCES = 100


def option(name, default):
    for argument in sys.argv[1:]:
        if argument.startswith(f'--{name}='):
            return argument.split('=', 1)[1]
    return default


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def request(port, method, path, body=None, content_type='application/json'):
    connection = http.client.HTTPConnection('127.0.0.1', port, timeout=600)
    connection.request(method, path, body=body, headers={'Content-Type': content_type} if body is not None else {})
    answer = connection.getresponse()
    data = answer.read()
    connection.close()
    if answer.status >= 400 and not (method == 'DELETE' and answer.status == 404):
        raise RuntimeError(f'{method} {path} answered {answer.status}: {data[:300]!r}')
    return json.loads(data) if data and answer.getheader('Content-Type', '').startswith('application/json') else data


class Host:
    def __init__(self, folder, name, configuration):
        self.port = free_port()
        path = os.path.join(folder, f'{name}.json')
        with open(path, 'w') as f:
            json.dump({'Name': name, 'HttpPort': self.port, 'StorageDirectory': os.path.join(folder, f'{name}-storage'),
                       **configuration}, f)
        self.log = open(os.path.join(folder, f'{name}.log'), 'w')
        self.process = subprocess.Popen([devhost, path, '--exit-after-seconds=1800', '--exit-with-parent'],
                                        stdout=self.log, stderr=subprocess.STDOUT)
        for _ in range(300):
            try:
                request(self.port, 'GET', '/system')
                return
            except (OSError, RuntimeError):
                time.sleep(0.05)
        raise RuntimeError(f'{name} did not start')

    def stop(self):
        self.process.terminate()
        self.process.wait()
        self.log.close()


def main():
    rounds = int(option('rounds', '5'))
    sizes = [int(size) for size in option('sizes', '512,64').split(',')]
    for program in (devhost, generator):
        if not os.access(program, os.X_OK):
            sys.exit(f'{program} is missing: build it first (see bench/CMakeLists.txt)')
    curl = shutil.which('curl')
    if curl is None:
        sys.exit('curl is missing')
    for size in sizes:
        measure(curl, rounds, size)


def measure(curl, rounds, size):
    folder = tempfile.mkdtemp(prefix='lumora-bench-peer-')
    hosts = []
    try:
        data = os.path.join(folder, 'data')
        subprocess.run([generator, data, '--studies', '1', '--slices', str(INSTANCES - 1), '--size', str(size)],
                       check=True, stdout=subprocess.DEVNULL)
        study_folder = os.path.join(data, sorted(d for d in os.listdir(data) if d.startswith('study-'))[0])
        files = sorted(os.path.join(study_folder, name) for name in os.listdir(study_folder) if name.endswith('.dcm'))
        assert len(files) == INSTANCES, f'{len(files)} files generated'
        total_bytes = sum(os.path.getsize(file) for file in files)

        peer = Host(folder, 'peer', {})
        hosts.append(peer)
        sender = Host(folder, 'sender', {'Peers': {'target': [f'http://127.0.0.1:{peer.port}/']}})
        hosts.append(sender)
        for file in files:
            with open(file, 'rb') as f:
                request(sender.port, 'POST', '/instances', f.read(), 'application/dicom')
        [study] = request(sender.port, 'GET', '/studies')
        instances_url = f'http://127.0.0.1:{peer.port}/instances'

        def on_peer():
            return len(request(peer.port, 'GET', '/instances'))

        def ours():
            job = request(sender.port, 'POST', '/peers/target/store',
                          json.dumps({'Resources': [study], 'Synchronous': True}).encode())
            return job

        def curl_one_process():
            arguments = [curl, '-sS', '-o', '/dev/null', '-w', '%{http_code}\\n']
            for index, file in enumerate(files):
                if index > 0:
                    arguments += ['--next', '-sS', '-o', '/dev/null', '-w', '%{http_code}\\n']
                arguments += ['-H', 'Content-Type: application/dicom', '--data-binary', f'@{file}', instances_url]
            statuses = subprocess.run(arguments, check=True, capture_output=True, text=True).stdout.split()
            assert statuses == ['200'] * INSTANCES, statuses

        def curl_per_file():
            for file in files:
                status = subprocess.run([curl, '-sS', '-o', '/dev/null', '-w', '%{http_code}', '-H',
                                         'Content-Type: application/dicom', '--data-binary', f'@{file}', instances_url],
                                        check=True, capture_output=True, text=True).stdout
                assert status == '200', status

        contenders = [('lumora-devhost /peers/{p}/store', ours), ('curl, one process, --next per file', curl_one_process),
                      ('curl, one process per file', curl_per_file)]
        times = {name: [] for name, _ in contenders}
        for round_index in range(rounds + 1):  # the first round warms both hosts up and is not counted
            order = contenders[round_index % len(contenders):] + contenders[:round_index % len(contenders)]
            for name, run in order:
                request(peer.port, 'DELETE', f'/studies/{study}')
                assert on_peer() == 0
                start = time.perf_counter()
                run()
                elapsed = time.perf_counter() - start
                arrived = on_peer()
                assert arrived == INSTANCES, f'{name}: {arrived} instances on the peer'
                if round_index > 0:
                    times[name].append(elapsed)

        print(f'{INSTANCES} instances of {size}x{size} pixels, {total_bytes / 1e6:.1f} MB, {rounds} rounds (medians); '
              f'machine: {os.cpu_count()} CPUs, shared')
        medians = {name: statistics.median(values) for name, values in times.items()}
        for name, median in medians.items():
            print(f'  {name:38s} {median * 1000:8.1f} ms  {total_bytes / median / 1e6:8.1f} MB/s')
        ours_median = medians[contenders[0][0]]
        for name, _ in contenders[1:]:
            print(f'  speed per byte, dev host / {name}: {medians[name] / ours_median:.2f} (target: at least 1)')
    finally:
        for host in reversed(hosts):
            host.stop()
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()
