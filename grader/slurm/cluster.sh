#!/usr/bin/env bash
# A one-node Slurm cluster on this machine, for CI and for the grader's tests.
#
#   cluster.sh install   apt-get the daemons and clients when they are missing
#   cluster.sh start     configure, start munged + slurmctld + slurmd, wait until the node is idle
#   cluster.sh stop      cancel every job, stop the daemons this script started, wait for them
#   cluster.sh status    sinfo against this cluster (nonzero when it does not answer)
#   cluster.sh env       lines to eval so that sbatch, squeue, scontrol ... reach this cluster
#
# Environment:
#   SLURM_STATE_DIR      where config, keys, spool, logs and pids live  [/tmp/buscar-slurm]
#   BUSCAR_SLURM_PORT    slurmctld's port; slurmd takes the next one     [6817]
#   BUSCAR_SLURM_WAIT    seconds start waits for an idle node            [60]
#
# Everything lives in the state folder and is found through SLURM_CONF, so the system's
# /etc/slurm and /etc/munge are never touched and two clusters (different folders and
# ports) can run side by side.
set -euo pipefail

STATE=$(realpath -m "${SLURM_STATE_DIR:-/tmp/buscar-slurm}")
CTLD_PORT=${BUSCAR_SLURM_PORT:-6817}
WAIT_SECONDS=${BUSCAR_SLURM_WAIT:-60}
CONF="$STATE/slurm.conf"
MUNGE_DIR="$STATE/munge"
MUNGE_SOCKET="$MUNGE_DIR/munged.sock"
PIDS="$STATE/pids"
# Every daemon this script starts carries this variable, and slurmd hands it on to the
# slurmstepd it forks: stop uses it to find stragglers that no pid file names.
MARKER="BUSCAR_SLURM_STATE=$STATE"
DAEMONS=(slurmd slurmctld munged)

# Contract: prints MSG on stderr and exits 1.
die() {
    echo "cluster.sh: $*" >&2
    exit 1
}

# Contract: installs the Debian packages when one of the programs is missing; quick otherwise.
cmd_install() {
    local missing=0 prog
    for prog in slurmctld slurmd sbatch sinfo munged mungekey; do
        command -v "$prog" >/dev/null 2>&1 || missing=1
    done
    if [[ $missing == 0 ]]; then
        echo "slurm and munge are installed"
        return 0
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends slurmctld slurmd slurm-client munge
}

# Contract: prints the short node name: hostname -s, or localhost when that is empty.
node_name() {
    local name
    name=$(hostname -s 2>/dev/null || true)
    echo "${name:-localhost}"
}

# Contract: prints "CPUs=.. Boards=.. SocketsPerBoard=.. CoresPerSocket=.. ThreadsPerCore=..
# RealMemory=.." as slurmd itself detects it, so slurmd registers with no mismatch.
node_hardware() {
    local line
    line=$(slurmd -C 2>/dev/null | head -n 1 || true)
    if [[ $line == NodeName=* ]]; then
        echo "${line#NodeName=* }"
        return 0
    fi
    # slurmd -C failed: fall back on what the kernel says (flat topology).
    local mem_kb
    mem_kb=$(awk '/^MemTotal:/ {print $2}' /proc/meminfo)
    echo "CPUs=$(nproc --all) RealMemory=$((mem_kb / 1024))"
}

# Contract: true when PID is a process that has not exited (pid 1 here may be slow to reap
# zombies, so an existing /proc entry is not enough).
alive() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat:0:1} != Z && ${stat:0:1} != X ]]
}

# Contract: prints the pid recorded for daemon NAME when that process is alive and is still
# that daemon (a recycled pid is not ours); prints nothing otherwise.
live_pid() {
    local name=$1 pid comm
    [[ -f "$PIDS/$name.pid" ]] || return 0
    pid=$(cat "$PIDS/$name.pid" 2>/dev/null || true)
    [[ $pid =~ ^[0-9]+$ ]] || return 0
    comm=$(cat "/proc/$pid/comm" 2>/dev/null || true)
    if [[ $comm == "$name" ]] && alive "$pid"; then
        echo "$pid"
    fi
    return 0
}

# Contract: prints pids of live processes of this cluster that no pid file names: those whose
# environment holds the marker (our daemons), every slurmstepd that writes to our slurmd log
# (slurmstepd clears its environment) and all their descendants (the jobs' processes).
stray_pids() {
    local dir pid fd roots=() ppid comm
    for dir in /proc/[0-9]*; do
        pid=${dir#/proc/}
        [[ $pid == "$$" ]] && continue
        if tr '\0' '\n' 2>/dev/null <"$dir/environ" | grep -qxF "$MARKER"; then
            roots+=("$pid")
            continue
        fi
        comm=$(cat "$dir/comm" 2>/dev/null || true)
        [[ $comm == slurmstepd ]] || continue
        for fd in "$dir"/fd/*; do
            if [[ $(readlink "$fd" 2>/dev/null) == "$STATE/slurmd.log" ]]; then
                roots+=("$pid")
                break
            fi
        done
    done
    ((${#roots[@]} > 0)) || return 0
    # Walk down the process tree from the roots (ppid is field 4 of /proc/PID/stat; the
    # command name in field 2 may hold spaces, so cut after its closing parenthesis).
    local -A parent=()
    local stat
    for dir in /proc/[0-9]*; do
        stat=$(cat "$dir/stat" 2>/dev/null) || continue
        stat=${stat##*) }
        ppid=$(echo "$stat" | cut -d' ' -f2)
        parent[${dir#/proc/}]=$ppid
    done
    local -A chosen=()
    for pid in "${roots[@]}"; do chosen[$pid]=1; done
    local grew=1
    while ((grew)); do
        grew=0
        for pid in "${!parent[@]}"; do
            if [[ -z ${chosen[$pid]:-} && -n ${chosen[${parent[$pid]}]:-} ]]; then
                chosen[$pid]=1
                grew=1
            fi
        done
    done
    echo "${!chosen[@]}"
}

# Contract: writes slurm.conf for one node with this machine's processors and memory.
write_config() {
    local node hw
    node=$(node_name)
    hw=$(node_hardware)
    cat >"$CONF" <<EOF
# Written by grader/slurm/cluster.sh; rewritten at every start.
ClusterName=buscar
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$CTLD_PORT
SlurmdPort=$((CTLD_PORT + 1))
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$MUNGE_SOCKET
StateSaveLocation=$STATE/ctld
SlurmdSpoolDir=$STATE/spool
SlurmctldPidFile=$STATE/run/slurmctld.pid
SlurmdPidFile=$STATE/run/slurmd.pid
SlurmctldLogFile=$STATE/slurmctld.log
SlurmdLogFile=$STATE/slurmd.log
SlurmctldDebug=info
SlurmdDebug=info
# No cgroups: a container seldom lets us manage them; linuxproc tracks by parent pid.
ProctrackType=proctrack/linuxproc
# Binds each job to the processors it was given (what the grader's timing relies on).
TaskPlugin=task/affinity
SelectType=select/cons_tres
# Cores only: memory is not a consumable, else each job would take all of it and run alone.
SelectTypeParameters=CR_Core
SchedulerType=sched/backfill
# Schedule batch jobs as they come, not up to 3 s later (the default, for busy clusters):
# it takes two thirds of the time of a small array job here.
SchedulerParameters=batch_sched_delay=0
MpiDefault=none
ReturnToService=2
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
JobCompType=jobcomp/none
MailProg=/bin/true
# Finished jobs stay visible to squeue/scontrol this long (there is no accounting).
MinJobAge=600
InactiveLimit=0
KillWait=5
SlurmctldTimeout=30
SlurmdTimeout=60
NodeName=$node NodeAddr=127.0.0.1 NodeHostname=$node $hw State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
EOF
}

# Contract: makes the munge key (once) and the folders munged insists on owning.
prepare_munge() {
    mkdir -p "$MUNGE_DIR"
    chown munge:munge "$MUNGE_DIR"
    chmod 0711 "$MUNGE_DIR"
    # munged runs as munge and must reach its folder: a state folder from mktemp -d is 0700.
    # Search permission is enough (nobody may list it).
    chmod a+x "$STATE"
    if ! setpriv --reuid=munge --regid=munge --clear-groups test -x "$MUNGE_DIR"; then
        die "the munge user cannot reach $MUNGE_DIR: give every folder above it search permission"
    fi
    if [[ ! -s "$MUNGE_DIR/munge.key" ]]; then
        if ! mungekey --create --keyfile="$MUNGE_DIR/munge.key" 2>/dev/null; then
            dd if=/dev/urandom of="$MUNGE_DIR/munge.key" bs=1024 count=1 status=none
        fi
    fi
    chown munge:munge "$MUNGE_DIR/munge.key"
    chmod 0400 "$MUNGE_DIR/munge.key"
    rm -f "$MUNGE_SOCKET" "$MUNGE_SOCKET.lock"
}

# Contract: starts CMD... detached (own session, no terminal, output to LOG) with the
# marker in its environment, and records its pid as daemon NAME.
launch() {
    local name=$1 log=$2
    shift 2
    # In a non-interactive shell the background child is no group leader, so setsid
    # execs in place and $! is the daemon itself.
    env "$MARKER" SLURM_CONF="$CONF" setsid "$@" </dev/null >>"$log" 2>&1 &
    local pid=$! i
    echo "$pid" >"$PIDS/$name.pid"
    # env, setsid and setpriv exec one another: wait until the pid carries the daemon's name.
    for ((i = 0; i < 50; i++)); do
        [[ $(cat "/proc/$pid/comm" 2>/dev/null || true) == "$name" ]] && return 0
        alive "$pid" || return 0
        sleep 0.02
    done
}

# Contract: prints the last lines of every log in the state folder on stderr.
show_logs() {
    local f
    # The .out files hold what a daemon said before it opened its log (or, for munged, all).
    for f in "$STATE"/*.log "$STATE"/*.out; do
        [[ -f $f ]] || continue
        echo "==== $f" >&2
        if [[ $f == *.log || $f == */munged.out ]]; then
            tail -n 25 "$f" >&2
        else
            tail -n 5 "$f" >&2
        fi
    done
}

# Contract: waits until the node answers idle (0), a daemon dies or time runs out (1).
wait_idle() {
    local node state deadline name
    node=$(node_name)
    deadline=$((SECONDS + WAIT_SECONDS))
    while ((SECONDS < deadline)); do
        for name in "${DAEMONS[@]}"; do
            if [[ -z $(live_pid "$name") ]]; then
                echo "cluster.sh: $name exited during start" >&2
                return 1
            fi
        done
        state=$(SLURM_CONF="$CONF" timeout 5 sinfo -h -N -n "$node" -o %T 2>/dev/null | head -n 1 || true)
        # "idle" is what we wait for; a node already running jobs (mixed/allocated) is up too.
        case $state in
            idle | mixed | allocated) return 0 ;;
        esac
        sleep 0.5
    done
    echo "cluster.sh: node $node not idle after ${WAIT_SECONDS}s (state: ${state:-none})" >&2
    return 1
}

# Contract: leaves the cluster running with an idle (or busy) node, or exits 1 with logs.
cmd_start() {
    [[ $(id -u) == 0 ]] || die "start needs root"
    command -v slurmctld >/dev/null 2>&1 || die "slurm is not installed: run '$0 install'"
    local running=0 name
    for name in "${DAEMONS[@]}"; do
        [[ -n $(live_pid "$name") ]] && running=$((running + 1))
    done
    if [[ $running == "${#DAEMONS[@]}" ]]; then
        # Already up: nothing to do but make sure it still answers.
        wait_idle || { show_logs; exit 1; }
        echo "slurm cluster already running (state in $STATE)"
        print_env
        return 0
    fi
    ((running == 0)) || cmd_stop >/dev/null

    if ((${#STATE} + 13 > 100)); then
        die "SLURM_STATE_DIR is too long for a unix socket path: $STATE"
    fi
    mkdir -p "$STATE" "$PIDS" "$STATE/run" "$STATE/spool"
    # Daemons would otherwise keep the caller's folder (a CI clone, a temp dir) busy.
    cd /
    # A fresh controller state each start: no old jobs or node states come back.
    rm -rf "$STATE/ctld"
    mkdir -p "$STATE/ctld"
    rm -f "$STATE"/*.log "$STATE"/*.out "$MUNGE_DIR/munged.log"
    write_config
    # Ordinary users submit too (their jobs run as themselves): sbatch must read the config
    # whatever root's umask.
    chmod 0644 "$CONF"
    prepare_munge

    launch munged "$STATE/munged.out" setpriv --reuid=munge --regid=munge --init-groups \
        munged --foreground --socket="$MUNGE_SOCKET" --key-file="$MUNGE_DIR/munge.key" \
        --pid-file="$MUNGE_DIR/munged.pid" --log-file="$MUNGE_DIR/munged.log" \
        --seed-file="$MUNGE_DIR/munged.seed"
    local i
    for ((i = 0; i < 100; i++)); do
        [[ -S $MUNGE_SOCKET ]] && break
        [[ -n $(live_pid munged) ]] || break
        sleep 0.1
    done
    if [[ ! -S $MUNGE_SOCKET ]]; then
        echo "cluster.sh: munged did not come up" >&2
        show_logs
        cmd_stop >/dev/null
        exit 1
    fi
    launch slurmctld "$STATE/slurmctld.out" slurmctld -D -i -f "$CONF"
    launch slurmd "$STATE/slurmd.out" slurmd -D -f "$CONF" -N "$(node_name)"
    if ! wait_idle; then
        show_logs
        cmd_stop >/dev/null
        exit 1
    fi
    local cpus
    cpus=$(SLURM_CONF="$CONF" timeout 10 sinfo -h -N -o %c | head -n 1)
    if (($(nproc) < cpus)); then
        echo "cluster.sh: warning: this process may use $(nproc) processors, the node has $cpus" >&2
    fi
    echo "slurm cluster up: node $(node_name), $cpus cpus (started in ${SECONDS}s, state in $STATE)"
    print_env
}

# Contract: sends SIG to PIDS... and waits up to SECS seconds for them to go; prints the
# pids still alive after that.
signal_and_wait() {
    local sig=$1 secs=$2 pid left deadline
    shift 2
    (($# > 0)) || return 0
    kill "-$sig" "$@" 2>/dev/null || true
    deadline=$((SECONDS + secs))
    while :; do
        left=()
        for pid in "$@"; do
            if alive "$pid"; then left+=("$pid"); fi
        done
        ((${#left[@]} == 0)) && return 0
        ((SECONDS >= deadline)) && break
        sleep 0.2
    done
    echo "${left[@]}"
}

# Contract: cancels jobs, stops this cluster's daemons and their slurmstepds; idempotent.
cmd_stop() {
    local name pid left
    if [[ -n $(live_pid slurmctld) ]]; then
        # Jobs first, so slurmd can still reap their steps.
        SLURM_CONF="$CONF" timeout 10 scancel --full --quiet --state=PENDING >/dev/null 2>&1 || true
        local jobs
        jobs=$(SLURM_CONF="$CONF" timeout 10 squeue -h -o %i 2>/dev/null || true)
        if [[ -n $jobs ]]; then
            # shellcheck disable=SC2086
            SLURM_CONF="$CONF" timeout 10 scancel --full $jobs >/dev/null 2>&1 || true
            for ((i = 0; i < 50; i++)); do
                [[ -z $(SLURM_CONF="$CONF" timeout 5 squeue -h -t R,CG -o %i 2>/dev/null) ]] && break
                sleep 0.2
            done
        fi
    fi
    for name in "${DAEMONS[@]}"; do
        pid=$(live_pid "$name")
        if [[ -n $pid ]]; then
            left=$(signal_and_wait TERM 20 "$pid")
            [[ -n $left ]] && signal_and_wait KILL 5 "$pid" >/dev/null
        fi
        rm -f "$PIDS/$name.pid"
    done
    # Stragglers: slurmstepd of jobs that outlived slurmd, or daemons whose pid file was lost.
    # shellcheck disable=SC2046
    local strays
    strays=$(stray_pids)
    if [[ -n $strays ]]; then
        # shellcheck disable=SC2086
        signal_and_wait KILL 5 $strays >/dev/null
    fi
    rm -f "$MUNGE_SOCKET" "$MUNGE_SOCKET.lock"
    echo "slurm cluster stopped"
}

# Contract: prints sinfo of this cluster; exits nonzero when it does not answer.
cmd_status() {
    [[ -f $CONF ]] || die "no cluster configured in $STATE"
    SLURM_CONF="$CONF" timeout 20 sinfo
}

# Contract: prints shell lines that point Slurm's client commands at this cluster.
print_env() {
    echo "export SLURM_CONF=$CONF"
}

case ${1:-} in
    install) cmd_install ;;
    start) cmd_start ;;
    stop) cmd_stop ;;
    status) cmd_status ;;
    env) print_env ;;
    *)
        echo "usage: $0 install|start|stop|status|env" >&2
        exit 2
        ;;
esac
