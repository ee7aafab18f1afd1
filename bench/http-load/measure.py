#!/usr/bin/env python3
"""The dev host under load with the extension loaded, beside nginx serving the same bytes.

Starts LUMORA_BUILD_DIR/lumora-devhost (default build-release) with LUMORA_BUILD_DIR/liblumora.so
on a free port of 127.0.0.1, copies its answer to GET /ui/api/configuration into a folder that an
nginx of our own (configuration in a temporary folder, on another free port of 127.0.0.1) serves
under the same path, then, in one run:
  a. wrk, 2 threads and 16 connections, on each server in turn (--rounds rounds of --seconds
     each, alternated): requests per second, median of the rounds, and the ratio;
  b. wrk, 2 threads and 64 keep-alive connections for --long-seconds on each: timeouts, p99
     latency, requests per second, and the dev host's resident memory sampled every second
     (start, middle, end, highest).
wrk and nginx come from Debian's packages; they are installed when missing.

    python3 bench/http-load/measure.py [--rounds 3] [--seconds 10] [--long-seconds 30]
"""
import argparse, os, re, shutil, socket, subprocess, sys, tempfile, threading, time, urllib.request

root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
build = os.path.join(root, os.environ.get('LUMORA_BUILD_DIR', 'build-release'))
ROUTE = '/ui/api/configuration'


def install_missing():
    missing = [package for package, program in (('wrk', 'wrk'), ('nginx', 'nginx'))
               if shutil.which(program) is None and not os.path.exists('/usr/sbin/' + program)]
    if missing:
        prefix = [] if os.geteuid() == 0 else ['sudo']
        print(f'installing {" ".join(missing)} from Debian', flush=True)
        subprocess.run(prefix + ['apt-get', 'install', '-y'] + missing, check=True,
                       env=dict(os.environ, DEBIAN_FRONTEND='noninteractive'))


def nginx_program():
    return shutil.which('nginx') or '/usr/sbin/nginx'


def free_port():
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def wait_until_answering(port, process, what):
    deadline = time.time() + 30
    while time.time() < deadline:
        if process.poll() is not None:
            sys.exit(f'{what} stopped at start-up ({process.returncode})')
        try:
            socket.create_connection(('127.0.0.1', port), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)
    sys.exit(f'{what} did not answer within 30 s')


def start_devhost(folder):
    port = free_port()
    config = os.path.join(folder, 'devhost.json')
    with open(config, 'w') as f:
        f.write('{"HttpPort": %d, "HttpBindAddress": "127.0.0.1", "StorageDirectory": "%s",'
                ' "Plugins": ["%s"], "Lumora": {}}' %
                (port, os.path.join(folder, 'storage'), os.path.join(build, 'liblumora.so')))
    host = subprocess.Popen([os.path.join(build, 'lumora-devhost'), '--exit-after-seconds=1800',
                             '--exit-with-parent', config],
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, 'devhost.log'), 'w'))
    wait_until_answering(port, host, 'lumora-devhost')
    return host, port


def start_nginx(folder, answer):
    """nginx serving `answer` at ROUTE as application/json, one worker per core (its usual
    setting), keep-alive as the dev host's (1000 requests, 5 s), no entity tag (the dev host's
    answer has none)."""
    port = free_port()
    www = os.path.join(folder, 'www')
    os.chmod(folder, 0o755)  # nginx's workers run as another user
    os.makedirs(os.path.join(www, os.path.dirname(ROUTE.lstrip('/'))))
    with open(os.path.join(www, ROUTE.lstrip('/')), 'wb') as f:
        f.write(answer)
    temporary = os.path.join(folder, 'nginx-temporary')
    os.makedirs(temporary)
    config = os.path.join(folder, 'nginx.conf')
    with open(config, 'w') as f:
        f.write(f'''daemon off;
worker_processes auto;
pid {folder}/nginx.pid;
error_log {folder}/nginx-error.log;
events {{ worker_connections 4096; }}
http {{
  access_log off;
  client_body_temp_path {temporary}; proxy_temp_path {temporary}; fastcgi_temp_path {temporary};
  uwsgi_temp_path {temporary}; scgi_temp_path {temporary};
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 1000;
  keepalive_timeout 5;
  etag off;
  types {{ }}
  default_type application/json;
  server {{
    listen 127.0.0.1:{port};
    root {www};
  }}
}}
''')
    server = subprocess.Popen([nginx_program(), '-c', config, '-p', folder],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_until_answering(port, server, 'nginx')
    return server, port


def fetch(port):
    with urllib.request.urlopen(f'http://127.0.0.1:{port}{ROUTE}') as answer:
        return answer.status, dict(answer.headers), answer.read()


def wrk(port, connections, seconds):
    output = subprocess.run(['wrk', '-t2', f'-c{connections}', f'-d{seconds}s', '--timeout', '2s',
                             '--latency', f'http://127.0.0.1:{port}{ROUTE}'],
                            check=True, capture_output=True, text=True).stdout
    figure = lambda pattern, default='0': (re.search(pattern, output) or [None, default])[1]
    p99 = re.search(r'^\s+99%\s+([\d.]+)(us|ms|s)\s*$', output, re.M)
    return {
        'rps': float(figure(r'Requests/sec:\s+([\d.]+)')),
        'timeouts': int(figure(r'timeout (\d+)')),
        'errors': sum(int(n) for n in re.findall(r'(?:connect|read|write) (\d+)', output)),
        'non2xx': int(figure(r'Non-2xx or 3xx responses: (\d+)')),
        'p99_ms': float(p99[1]) * {'us': 0.001, 'ms': 1, 's': 1000}[p99[2]] if p99 else float('nan'),
        'requests': int(figure(r'(\d+) requests in')),
    }


def status_figure(pid, field):
    """A figure of the process's /proc status ("VmRSS", "Threads", ...), -1 when absent."""
    with open(f'/proc/{pid}/status') as status:
        for line in status:
            if line.startswith(f'{field}:'):
                return int(line.split()[1])
    return -1


def resident_kb(pid):
    return status_figure(pid, 'VmRSS')


def threads_of(pid):
    return status_figure(pid, 'Threads')


def sampled(pid, action):
    """Runs action() while sampling the process's resident memory every second."""
    samples, done = [resident_kb(pid)], threading.Event()

    def sample():
        while not done.wait(1):
            samples.append(resident_kb(pid))

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        result = action()
    finally:
        done.set()
        sampler.join()
    samples.append(resident_kb(pid))
    return result, samples


def processor_seconds(pids):
    """User and system time of these processes so far."""
    total = 0
    for pid in pids:
        with open(f'/proc/{pid}/stat') as stat:
            fields = stat.read().rsplit(')', 1)[1].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf('SC_CLK_TCK')


def with_children(pid):
    children = []
    for entry in os.listdir('/proc'):
        if entry.isdigit():
            try:
                with open(f'/proc/{entry}/stat') as stat:
                    if int(stat.read().rsplit(')', 1)[1].split()[1]) == pid:
                        children.append(int(entry))
            except OSError:
                pass
    return [pid] + children


def wrk_with_processor_time(port, pids, connections, seconds):
    before = processor_seconds(pids)
    run = wrk(port, connections, seconds)
    run['cpu_us'] = 1e6 * (processor_seconds(pids) - before) / max(run['requests'], 1)
    return run


def median(values):
    return sorted(values)[len(values) // 2]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--rounds', type=int, default=3)
    parser.add_argument('--seconds', type=int, default=10)
    parser.add_argument('--long-seconds', type=int, default=30)
    options = parser.parse_args()

    install_missing()
    folder = tempfile.mkdtemp(prefix='lumora-bench-http-')
    host = server = None
    try:
        host, host_port = start_devhost(folder)
        status, headers, answer = fetch(host_port)
        if status != 200:
            sys.exit(f'GET {ROUTE} answered {status}')
        server, nginx_port = start_nginx(folder, answer)
        nginx_status, nginx_headers, nginx_answer = fetch(nginx_port)
        if nginx_status != 200 or nginx_answer != answer:
            sys.exit('nginx does not answer the same bytes')
        print(f'GET {ROUTE}: {len(answer)} bytes, {headers.get("Content-Type")} from both '
              f'(nginx {nginx_headers.get("Content-Type")})')
        print(f'machine: {os.cpu_count()} cores, load average {os.getloadavg()[0]:.1f} at the start')

        print(f'\na. wrk -t2 -c16 -d{options.seconds}s, {options.rounds} rounds alternated (req/s)')
        ours, theirs = [], []
        nginx_pids = with_children(server.pid)  # the master and its workers
        for round in range(options.rounds):
            theirs.append(wrk_with_processor_time(nginx_port, nginx_pids, 16, options.seconds))
            ours.append(wrk_with_processor_time(host_port, [host.pid], 16, options.seconds))
            print(f'   round {round + 1}: nginx {theirs[-1]["rps"]:,.0f}, dev host {ours[-1]["rps"]:,.0f}, '
                  f'ratio {ours[-1]["rps"] / theirs[-1]["rps"]:.2f}; processor time per request nginx '
                  f'{theirs[-1]["cpu_us"]:.0f} µs, dev host {ours[-1]["cpu_us"]:.0f} µs '
                  f'(load {os.getloadavg()[0]:.1f})', flush=True)
        for name, runs in (('nginx', theirs), ('dev host', ours)):
            bad = sum(r['non2xx'] + r['errors'] + r['timeouts'] for r in runs)
            if bad:
                print(f'   {name}: {bad} failed answers, errors or timeouts')
        # The machine's load moves between rounds more than between the two runs of one round,
        # so the ratio is taken within each round.
        ratios = [o['rps'] / t['rps'] for o, t in zip(ours, theirs)]
        ours_rps, theirs_rps = median([r['rps'] for r in ours]), median([r['rps'] for r in theirs])
        print(f'   median: dev host {ours_rps:,.0f} req/s, nginx {theirs_rps:,.0f} req/s; ratio per round '
              f'{", ".join(f"{r:.2f}" for r in ratios)}, median {median(ratios):.2f} (target at least 0.70)')

        print(f'\nb. wrk -t2 -c64 -d{options.long_seconds}s --timeout 2s')
        long_ours, samples = sampled(host.pid, lambda: wrk(host_port, 64, options.long_seconds))
        threads = threads_of(host.pid)
        long_theirs = wrk(nginx_port, 64, options.long_seconds)
        for name, run in (('dev host', long_ours), ('nginx', long_theirs)):
            print(f'   {name}: {run["timeouts"]} timeouts, {run["errors"]} socket errors, '
                  f'{run["non2xx"]} non-2xx, p99 {run["p99_ms"]:.2f} ms, {run["rps"]:,.0f} req/s')
        middle = samples[len(samples) // 2]
        print(f'   dev host resident memory: start {samples[0] / 1024:.1f} MB, middle {middle / 1024:.1f} MB, '
              f'end {samples[-1] / 1024:.1f} MB, highest {max(samples) / 1024:.1f} MB '
              f'({len(samples)} samples; {threads} threads after the run)')
        print(f'   load average {os.getloadavg()[0]:.1f} at the end')
    finally:
        for process in (server, host):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait(timeout=30)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == '__main__':
    main()
