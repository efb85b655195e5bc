#!/usr/bin/env python3
"""A job array of contact sheets under a real, single-node Slurm started for this test alone:

    slurm_array_test.py <velmorandastine> <array script> <plug-in>

munged, slurmctld and slurmd run on loopback with their own ports, socket, key, spool and state
folders under a temporary folder (no systemd, none of the packages' own services or paths).
An array of 3 tasks renders a list of 9 clips, one of them damaged; every good clip must get
exactly one sheet, byte for byte the one a local run makes, the damaged one must be reported
failed with the permanent class by the task that holds it, and Slurm must see that task, and
only it, fail. A second submission with --skip-existing must render nothing again. Every daemon
started is stopped by its pid on every way out. Exits 77 (skipped) when Slurm or munge is not
installed, unless VELM_REQUIRE_PACKAGES=1.
"""
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

CLIPS = 9
DAMAGED = "clip_4.mp4"  # sorted index 4: shard 4 % 3 = 1, array task 1
TASKS = 3
NODE = "velmnode"
# Bounded waits: polls of this many seconds, at most this many times.
POLL_SECONDS = 0.2
POLLS = 150


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_clips(folder):
    os.makedirs(folder)
    for i in range(CLIPS):
        # Each clip its own pattern and length, so that no two sheets are alike.
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i",
                        f"testsrc=size=64x48:rate=24:duration={1 + i * 0.25}",
                        "-vf", f"hue=h={i * 40}", "-c:v", "libx264", "-g", "8",
                        os.path.join(folder, f"clip_{i}.mp4")], check=True)
    # Damaged past its header: it opens as video and its frames fail to decode.
    path = os.path.join(folder, DAMAGED)
    data = bytearray(open(path, "rb").read())
    for k in range(len(data) // 3, len(data) - 2000):
        data[k] = (data[k] * 7 + 13) & 255
    open(path, "wb").write(data)
    return sorted(os.path.join(folder, f"clip_{i}.mp4") for i in range(CLIPS))


def slurm_conf(root, ports, cpus):
    return f"""ClusterName=velmtest
SlurmctldHost={socket.gethostname().split(".")[0]}(127.0.0.1)
SlurmctldPort={ports[0]}
SlurmdPort={ports[1]}
AuthType=auth/munge
AuthInfo=socket={root}/munge/munge.sock
CredType=cred/munge
SlurmUser=root
SlurmdUser=root
StateSaveLocation={root}/ctld
SlurmdSpoolDir={root}/spool
SlurmctldPidFile={root}/slurmctld.pid
SlurmdPidFile={root}/slurmd.pid
SlurmctldLogFile={root}/slurmctld.log
SlurmdLogFile={root}/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc={root}/jobcomp.txt
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
SlurmctldTimeout=30
SlurmdTimeout=30
NodeName={NODE} NodeAddr=127.0.0.1 NodeHostname={NODE} CPUs={cpus} State=UNKNOWN
PartitionName=velm Nodes={NODE} Default=YES MaxTime=INFINITE State=UP
"""


class Cluster:
    """The daemons, each started in the foreground as a child of this test and stopped by pid."""

    def __init__(self, root):
        self.root = root
        self.children = []
        self.env = dict(os.environ, SLURM_CONF=os.path.join(root, "slurm.conf"))

    def start(self, name, argv):
        log = open(os.path.join(self.root, name + ".out"), "w")
        child = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT, env=self.env,
                                 start_new_session=True)
        self.children.append((name, child))
        return child

    def up(self):
        root = self.root
        munge = os.path.join(root, "munge")
        for folder in ("munge", "ctld", "spool", "work"):
            os.makedirs(os.path.join(root, folder), mode=0o700)
        key = os.path.join(munge, "munge.key")
        subprocess.run(["mungekey", "--create", f"--keyfile={key}"], check=True)
        os.chmod(key, 0o600)
        self.start("munged", ["munged", "--foreground", "--force",
                              f"--socket={munge}/munge.sock", f"--key-file={key}",
                              f"--pid-file={munge}/munged.pid", f"--log-file={munge}/munged.log",
                              f"--seed-file={munge}/munged.seed"])
        self.wait_for(lambda: os.path.exists(f"{munge}/munge.sock"), "munged's socket")
        cpus = max(1, min(TASKS, len(os.sched_getaffinity(0))))
        ports = (free_port(), free_port())
        with open(self.env["SLURM_CONF"], "w") as conf:
            conf.write(slurm_conf(root, ports, cpus))
        self.start("slurmctld", ["slurmctld", "-D", "-i", "-f", self.env["SLURM_CONF"]])
        self.start("slurmd", ["slurmd", "-D", "-N", NODE, "-f", self.env["SLURM_CONF"]])
        self.wait_for(self.node_idle, "the node to come up idle")

    def node_idle(self):
        shown = subprocess.run(["sinfo", "-h", "-N", "-o", "%t"], env=self.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        return shown.returncode == 0 and shown.stdout.strip() == "idle"

    def wait_for(self, ready, what):
        for _ in range(POLLS):
            for name, child in self.children:
                if child.poll() is not None:
                    raise Failure(f"{name} ended (status {child.returncode}) while waiting for "
                                  f"{what}; see {self.root}/{name}.out and its log")
            if ready():
                return
            time.sleep(POLL_SECONDS)
        raise Failure(f"gave up waiting for {what}")

    def down(self):
        # Jobs still running (a check failed midway) are cancelled before their daemons stop.
        if any(name == "slurmctld" and child.poll() is None for name, child in self.children):
            subprocess.run(["scancel", "--quiet", "--full", "--partition=velm"], env=self.env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=10)
        for _, child in reversed(self.children):
            if child.poll() is None:
                child.send_signal(signal.SIGTERM)
        for name, child in reversed(self.children):
            try:
                child.wait(timeout=10)
            except subprocess.TimeoutExpired:
                child.kill()
                child.wait(timeout=10)
                print(f"{name} (pid {child.pid}) did not stop on SIGTERM; killed")

    def submit(self, script, args):
        """Submits the array and waits for every task; returns the job id."""
        done = subprocess.run(["sbatch", "--parsable", "--wait", f"--array=0-{TASKS - 1}",
                               f"--output={self.root}/work/task_%A_%a.log", "--chdir",
                               os.path.join(self.root, "work"), script] + args,
                              env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              text=True, timeout=POLLS * POLL_SECONDS)
        job = done.stdout.strip().split(";")[0]
        check(job.isdigit(), f"sbatch gave no job id: {done.stdout} {done.stderr}")
        return job

    def task_states(self, job):
        """Each array task's state and exit code, from the job completion log."""
        states = {}
        self.wait_for(lambda: self.completions(job, states) == TASKS, "the job completion log")
        return states

    def completions(self, job, states):
        path = os.path.join(self.root, "jobcomp.txt")
        if not os.path.exists(path):
            return 0
        for line in open(path):
            fields = dict(f.split("=", 1) for f in line.split() if "=" in f)
            if fields.get("ArrayJobId") == job and "ArrayTaskId" in fields:
                states[int(fields["ArrayTaskId"])] = (fields.get("JobState"),
                                                      fields.get("ExitCode"))
        return len(states)


def read_report(path):
    lines = open(path).read().splitlines()
    return [json.loads(line) for line in lines]


def sheets_of(folder):
    return sorted(name for name in os.listdir(folder))


def run(velm, script, plugin, root):
    clips = make_clips(os.path.join(root, "clips"))
    listing = os.path.join(root, "list.txt")
    with open(listing, "w") as out:
        out.write("# the library\n" + "\n".join(reversed(clips)) + "\n")
    env = dict(os.environ, VELMORANDASTINE_PLUGIN=plugin)

    local = os.path.join(root, "local")
    os.makedirs(local)
    made = subprocess.run([velm, "--from", listing, "-o", local + "/{stem}.png", "-q"], env=env)
    check(made.returncode == 3, f"the local run exited {made.returncode}, not 3 (a damaged input)")

    cluster = Cluster(root)
    try:
        cluster.up()
        cluster.env.update(VELMORANDASTINE=velm, VELMORANDASTINE_PLUGIN=plugin)
        sheets = os.path.join(root, "sheets")
        os.makedirs(sheets)
        report = os.path.join(root, "report.jsonl")
        job = cluster.submit(script, [listing, sheets + "/{stem}.png", report])
        check_first_run(cluster.task_states(job), local, sheets, report, clips)
        before = {name: os.stat(os.path.join(sheets, name)) for name in sheets_of(sheets)}

        again = os.path.join(root, "again.jsonl")
        job = cluster.submit(script, [listing, sheets + "/{stem}.png", again, "--skip-existing"])
        states = cluster.task_states(job)
        check_rerun(states, sheets, before, again, clips)
    finally:
        cluster.down()
    print("ok: 3 tasks over 9 clips, the damaged one failed in task 1, the re-run skipped 8")


def check_first_run(states, local, sheets, report, clips):
    good = [os.path.basename(c) for c in clips if not c.endswith(DAMAGED)]
    expected = sorted(name.replace(".mp4", ".png") for name in good)
    check(sheets_of(sheets) == expected, f"the sheets are {sheets_of(sheets)}, not {expected}")
    for name in expected:
        a = open(os.path.join(local, name), "rb").read()
        b = open(os.path.join(sheets, name), "rb").read()
        check(a == b, f"{name} from the array differs from the local run's")
    lines = read_report(report)
    check(sorted(line["input"] for line in lines) == sorted(clips),
          f"the report names {[line['input'] for line in lines]}")
    for line in lines:
        damaged = line["input"].endswith(DAMAGED)
        want = ("failed", "permanent", 3) if damaged else ("done", "none", 0)
        got = (line["status"], line["class"], line["exit_code"])
        check(got == want, f"{line['input']}: report says {got}, not {want}")
    holder = sorted(clips).index(next(c for c in clips if c.endswith(DAMAGED))) % TASKS
    for task, (state, code) in sorted(states.items()):
        want = ("FAILED", "3:0") if task == holder else ("COMPLETED", "0:0")
        check((state, code) == want, f"array task {task}: {state} {code}, not {want}")


def check_rerun(states, sheets, before, again, clips):
    after = {name: os.stat(os.path.join(sheets, name)) for name in sheets_of(sheets)}
    check(after.keys() == before.keys(), f"the re-run left {sorted(after)}")
    for name, was in before.items():
        now = after[name]
        check((now.st_ino, now.st_mtime_ns) == (was.st_ino, was.st_mtime_ns),
              f"{name} was written again")
    lines = read_report(again)
    check(len(lines) == len(clips), f"the re-run reported {len(lines)} inputs")
    for line in lines:
        damaged = line["input"].endswith(DAMAGED)
        want = "failed" if damaged else "skipped"
        check(line["status"] == want, f"{line['input']}: {line['status']} on the re-run")
    failed = [task for task, (state, _) in states.items() if state != "COMPLETED"]
    check(failed == [DAMAGED_TASK], f"re-run tasks that failed: {failed}")


DAMAGED_TASK = 4 % TASKS


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    needed = ["munged", "mungekey", "slurmctld", "slurmd", "sbatch", "sinfo", "scancel", "ffmpeg"]
    missing = [tool for tool in needed if shutil.which(tool) is None]
    if missing or os.geteuid() != 0:
        why = f"missing {missing}" if missing else "slurmd runs jobs as root only here"
        print(f"skipped: {why}")
        return 1 if os.environ.get("VELM_REQUIRE_PACKAGES") == "1" else 77
    root = tempfile.mkdtemp(prefix="velm_slurm_")
    try:
        run(os.path.abspath(argv[1]), os.path.abspath(argv[2]), os.path.abspath(argv[3]), root)
    except (Failure, subprocess.SubprocessError, OSError) as error:
        print(f"FAIL: {error}")
        for log in ("slurmctld.log", "slurmd.log", "munge/munged.log"):
            path = os.path.join(root, log)
            if os.path.exists(path):
                print(f"--- {log} (last lines)")
                print("".join(open(path).readlines()[-15:]))
        return 1
    finally:
        shutil.rmtree(root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
