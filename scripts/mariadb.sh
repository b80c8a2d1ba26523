#!/usr/bin/env bash
# Private MariaDB servers for the tests and the demo: one folder holds the
# data, the configuration, the log and the socket; the server listens on a
# free loopback port and shares nothing with a system server.
#
#   mariadb.sh start  --dir DIR --env-file FILE [--fresh]
#   mariadb.sh stop   --dir DIR [--env-file FILE] [--remove]
#   mariadb.sh status --dir DIR
#
# start   Starts the server of DIR, installing a new one when DIR holds no
#         data yet. --fresh throws away what DIR held first. A server of DIR
#         left running by an earlier run is stopped before anything else.
#         FILE receives (mode 0600) the lines ZX_MYSQL_SOCKET, ZX_MYSQL_HOST,
#         ZX_MYSQL_PORT, ZX_MYSQL_USER and ZX_MYSQL_PASSWORD: a user with all
#         privileges, reachable over the socket and over 127.0.0.1.
#         root has no password and is reachable over the socket only.
# stop    Shuts the server down (mariadb-admin, then signals); --remove also
#         deletes DIR and FILE.
# status  Exit status 0 when the server of DIR answers, 3 when it does not.
#
# ZX_MARIADB_START_TIMEOUT (seconds, default 60) bounds the wait for the
# server to answer.
set -euo pipefail

readonly MARKER=.zx-mariadb
readonly APP_USER=zxtest
readonly START_TIMEOUT=${ZX_MARIADB_START_TIMEOUT:-60}
readonly STOP_TIMEOUT=30
# Unix socket paths are limited to 107 bytes; longer folders keep the socket
# in a short folder under /tmp instead.
readonly SOCKET_PATH_MAX=100

die() {
    echo "mariadb.sh: $*" >&2
    exit 1
}

usage() {
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}" >&2
    exit 2
}

find_tool() {
    local name
    for name in "$@"; do
        if command -v "$name" >/dev/null 2>&1; then
            command -v "$name"
            return 0
        fi
        for prefix in /usr/sbin /usr/bin /usr/local/sbin /usr/local/bin; do
            if [[ -x $prefix/$name ]]; then
                echo "$prefix/$name"
                return 0
            fi
        done
    done
    die "none of '$*' found: install the packages mariadb-server and mariadb-client"
}

# ---------------------------------------------------------------- processes

# True while the process exists and is not a zombie.
alive() {
    local line rest
    [[ -r /proc/$1/stat ]] || return 1
    read -r line </proc/"$1"/stat 2>/dev/null || return 1
    rest=${line##*) }
    [[ ${rest%% *} != Z ]]
}

# The processes started with this folder's configuration file.
our_pids() {
    local p pid arg
    for p in /proc/[0-9]*; do
        pid=${p#/proc/}
        [[ $pid == "$$" ]] && continue
        [[ -r $p/cmdline ]] || continue
        while IFS= read -r -d '' arg; do
            if [[ $arg == "--defaults-file=$CNF" ]]; then
                alive "$pid" && echo "$pid"
                break
            fi
        done <"$p/cmdline" 2>/dev/null || true
    done
}

# Waits until none of the given processes is alive; false on timeout.
wait_gone() {
    local seconds=$1 pid deadline
    shift
    deadline=$((SECONDS + seconds))
    for pid in "$@"; do
        while alive "$pid"; do
            ((SECONDS < deadline)) || return 1
            sleep 0.1
        done
    done
}

# Ends every process of this folder: TERM (a clean shutdown for the
# server), then KILL.
kill_ours() {
    local pids
    mapfile -t pids < <(our_pids)
    ((${#pids[@]})) || return 0
    echo "mariadb.sh: stopping leftover server processes ${pids[*]} of $DIR" >&2
    kill -TERM "${pids[@]}" 2>/dev/null || true
    kill -CONT "${pids[@]}" 2>/dev/null || true
    if ! wait_gone "$STOP_TIMEOUT" "${pids[@]}"; then
        kill -KILL "${pids[@]}" 2>/dev/null || true
        wait_gone 10 "${pids[@]}" || die "server processes ${pids[*]} of $DIR do not end"
    fi
}

# ---------------------------------------------------------------- folders

# Sets DIR (absolute), CNF, SOCKET, SOCKET_DIR from the --dir argument.
set_paths() {
    [[ -n $DIR_ARG ]] || die "--dir is required"
    case $DIR_ARG in
        /*) DIR=$DIR_ARG ;;
        *) DIR=$PWD/$DIR_ARG ;;
    esac
    DIR=${DIR%/}
    [[ -n $DIR ]] || die "refusing to use / as the server folder"
    CNF=$DIR/my.cnf
    SOCKET=$DIR/mysqld.sock
    SOCKET_DIR=
    if ((${#SOCKET} > SOCKET_PATH_MAX)); then
        SOCKET_DIR=/tmp/zx-sock-$(printf '%s' "$DIR" | sha1sum | cut -c1-12)
        SOCKET=$SOCKET_DIR/mysqld.sock
    fi
}

# A private folder: ours, not a link, nobody else may enter it.
make_private_dir() {
    local d=$1
    if [[ ! -e $d && ! -L $d ]]; then
        mkdir -p -- "$(dirname -- "$d")"
        mkdir -m 700 -- "$d"
    fi
    [[ -d $d && ! -L $d ]] || die "$d is not a folder"
    [[ -O $d ]] || die "$d belongs to another user"
    chmod 700 -- "$d"
}

# The folder is ours to manage when it carries the marker or is empty.
check_ours() {
    [[ -e $DIR/$MARKER ]] && return 0
    [[ -z $(ls -A -- "$DIR") ]] && return 0
    die "$DIR is not empty and was not made by mariadb.sh; refusing to touch it"
}

remove_dir() {
    [[ -d $DIR ]] || return 0
    check_ours
    rm -rf -- "$DIR"
    if [[ -n $SOCKET_DIR && -d $SOCKET_DIR && -O $SOCKET_DIR ]]; then
        rm -rf -- "$SOCKET_DIR"
    fi
}

# ---------------------------------------------------------------- server

port_in_use() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

pick_port() {
    local port tries
    for ((tries = 0; tries < 200; tries++)); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        port_in_use "$port" || {
            echo "$port"
            return 0
        }
    done
    die "no free TCP port found on 127.0.0.1"
}

write_config() {
    local port=$1
    cat >"$CNF.tmp" <<EOF
# Written by mariadb.sh at every start.
[mysqld]
datadir=$DIR/data
socket=$SOCKET
port=$port
bind-address=127.0.0.1
pid-file=$DIR/mariadbd.pid
log-error=$DIR/mariadbd.log
lower_case_table_names=1
character-set-server=latin1
collation-server=latin1_swedish_ci
sql_mode=STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION
skip-name-resolve
skip-external-locking
performance_schema=OFF
innodb_buffer_pool_size=16M
innodb_log_file_size=16M
innodb_flush_log_at_trx_commit=2
key_buffer_size=1M
max_allowed_packet=64M
max_connections=300
EOF
    mv -f -- "$CNF.tmp" "$CNF"
}

configured_port() {
    [[ -r $CNF ]] || return 0
    sed -n 's/^port=\([0-9][0-9]*\)$/\1/p' "$CNF" | head -n 1
}

log_tail() {
    if [[ -r $DIR/mariadbd.log ]]; then
        echo "---- last lines of $DIR/mariadbd.log ----" >&2
        tail -n 25 -- "$DIR/mariadbd.log" >&2
        echo "----" >&2
    fi
}

admin() {
    "$MARIADB_ADMIN" --no-defaults --socket="$SOCKET" --user=root --connect-timeout=2 "$@"
}

# SQL comes on standard input so that no password shows in a process list.
sql_as_root() {
    "$MARIADB_CLIENT" --no-defaults --socket="$SOCKET" --user=root --batch --skip-column-names
}

# Starts the server and waits until it answers.
# Status: 0 ready, 2 the port was taken meanwhile, exits on other failures.
launch() {
    local pid deadline
    : >>"$DIR/mariadbd.log"
    local log_size
    log_size=$(stat -c %s -- "$DIR/mariadbd.log")
    setsid "$MARIADBD" --defaults-file="$CNF" "${RUN_AS[@]}" </dev/null >>"$DIR/mariadbd.out" 2>&1 &
    pid=$!
    STARTED_PID=$pid
    deadline=$((SECONDS + START_TIMEOUT))
    while :; do
        if ! alive "$pid"; then
            if tail -c +$((log_size + 1)) -- "$DIR/mariadbd.log" | grep -q -e 'Bind on TCP/IP port' -e 'Address already in use'; then
                return 2
            fi
            log_tail
            die "the server of $DIR stopped while starting"
        fi
        if admin ping >/dev/null 2>&1; then
            return 0
        fi
        if ((SECONDS >= deadline)); then
            log_tail
            die "the server of $DIR did not answer within ${START_TIMEOUT} s"
        fi
        sleep 0.1
    done
}

# root keeps only its socket account; the application user gets all
# privileges over the socket and over 127.0.0.1.
setup_users() {
    local password=$1
    sql_as_root <<EOF || die "could not set up the users of the server of $DIR"
DELIMITER //
BEGIN NOT ATOMIC
  FOR r IN (SELECT user, host FROM mysql.user
            WHERE (user = 'root' AND host <> 'localhost') OR user = '') DO
    EXECUTE IMMEDIATE CONCAT('DROP USER ', QUOTE(r.user), '@', QUOTE(r.host));
  END FOR;
END //
DELIMITER ;
CREATE USER IF NOT EXISTS '$APP_USER'@'localhost';
CREATE USER IF NOT EXISTS '$APP_USER'@'127.0.0.1';
ALTER USER '$APP_USER'@'localhost' IDENTIFIED BY '$password';
ALTER USER '$APP_USER'@'127.0.0.1' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO '$APP_USER'@'localhost' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$APP_USER'@'127.0.0.1' WITH GRANT OPTION;
FLUSH PRIVILEGES;
EOF
}

# The application user's password, made once per folder (hex: safe inside
# SQL quotes and connect strings).
app_password() {
    local file=$DIR/credentials password
    if [[ -r $file ]]; then
        password=$(sed -n 's/^password=\([0-9a-f]\{1,\}\)$/\1/p' "$file")
    fi
    if [[ -z ${password:-} ]]; then
        password=$(head -c 24 /dev/urandom | od -An -tx1 | tr -d ' \n')
        (umask 077 && printf 'password=%s\n' "$password" >"$file.tmp") && mv -f -- "$file.tmp" "$file"
    fi
    echo "$password"
}

write_env_file() {
    local port=$1 password=$2 tmp
    mkdir -p -- "$(dirname -- "$ENV_FILE")"
    tmp=$(mktemp "$ENV_FILE.XXXXXX")
    {
        echo "ZX_MYSQL_SOCKET=$SOCKET"
        echo "ZX_MYSQL_HOST=127.0.0.1"
        echo "ZX_MYSQL_PORT=$port"
        echo "ZX_MYSQL_USER=$APP_USER"
        echo "ZX_MYSQL_PASSWORD=$password"
    } >"$tmp"
    chmod 600 -- "$tmp"
    mv -f -- "$tmp" "$ENV_FILE"
}

# ---------------------------------------------------------------- commands

STARTED_PID=
on_start_failure() {
    local status=$?
    if ((status != 0)) && [[ -n $STARTED_PID ]]; then
        kill -TERM "$STARTED_PID" 2>/dev/null || true
        wait_gone 20 "$STARTED_PID" || kill -KILL "$STARTED_PID" 2>/dev/null || true
    fi
}

cmd_start() {
    [[ -n $ENV_FILE ]] || die "--env-file is required"
    case $ENV_FILE in /*) ;; *) ENV_FILE=$PWD/$ENV_FILE ;; esac
    MARIADBD=$(find_tool mariadbd mysqld)
    MARIADB_INSTALL_DB=$(find_tool mariadb-install-db mysql_install_db)
    MARIADB_ADMIN=$(find_tool mariadb-admin mysqladmin)
    MARIADB_CLIENT=$(find_tool mariadb mysql)
    RUN_AS=()
    if ((EUID == 0)); then
        RUN_AS=(--user=root)
    fi

    make_private_dir "$DIR"
    check_ours
    [[ -z $SOCKET_DIR ]] || make_private_dir "$SOCKET_DIR"
    kill_ours
    rm -f -- "$SOCKET" "$DIR/mariadbd.pid"
    if ((FRESH)); then
        rm -f -- "$ENV_FILE"
        find "$DIR" -mindepth 1 -maxdepth 1 -exec rm -rf -- {} +
    fi
    : >"$DIR/$MARKER"
    trap on_start_failure EXIT

    local port
    port=$(configured_port)
    if [[ -z $port ]] || port_in_use "$port"; then
        port=$(pick_port)
    fi
    write_config "$port"

    if [[ ! -d $DIR/data/mysql ]]; then
        rm -rf -- "$DIR/data"
        if ! "$MARIADB_INSTALL_DB" --defaults-file="$CNF" "${RUN_AS[@]}" \
            --auth-root-authentication-method=normal --skip-test-db \
            --skip-name-resolve >"$DIR/install.log" 2>&1; then
            tail -n 25 -- "$DIR/install.log" >&2
            die "mariadb-install-db failed in $DIR (log: $DIR/install.log)"
        fi
    fi

    local attempt status
    for ((attempt = 1; ; attempt++)); do
        status=0
        launch || status=$?
        ((status == 0)) && break
        ((attempt < 5)) || die "no free TCP port could be bound on 127.0.0.1"
        port=$(pick_port)
        write_config "$port"
    done

    local password
    password=$(app_password)
    setup_users "$password"
    write_env_file "$port" "$password"
    trap - EXIT
    echo "mariadb.sh: server of $DIR ready (pid $STARTED_PID, socket $SOCKET, port $port)"
}

cmd_stop() {
    if [[ ! -d $DIR ]]; then
        if ((REMOVE)) && [[ -n $ENV_FILE ]]; then rm -f -- "$ENV_FILE"; fi
        return 0
    fi
    check_ours
    MARIADB_ADMIN=$(find_tool mariadb-admin mysqladmin)
    local pids
    mapfile -t pids < <(our_pids)
    if ((${#pids[@]})); then
        if [[ -S $SOCKET ]] && timeout "$STOP_TIMEOUT" "$MARIADB_ADMIN" --no-defaults \
            --socket="$SOCKET" --user=root --connect-timeout=2 shutdown >/dev/null 2>&1; then
            wait_gone "$STOP_TIMEOUT" "${pids[@]}" || true
        fi
        kill_ours
    fi
    if ((REMOVE)); then
        remove_dir
        if [[ -n $ENV_FILE ]]; then rm -f -- "$ENV_FILE"; fi
    fi
    echo "mariadb.sh: server of $DIR stopped"
}

cmd_status() {
    MARIADB_ADMIN=$(find_tool mariadb-admin mysqladmin)
    if [[ -S $SOCKET ]] && admin ping >/dev/null 2>&1; then
        echo "mariadb.sh: server of $DIR answers on $SOCKET"
        return 0
    fi
    echo "mariadb.sh: server of $DIR is not running"
    return 3
}

# ---------------------------------------------------------------- main

(($#)) || usage
COMMAND=$1
shift
DIR_ARG=
ENV_FILE=
FRESH=0
REMOVE=0
while (($#)); do
    case $1 in
        --dir) (($# >= 2)) || usage; DIR_ARG=$2; shift 2 ;;
        --env-file) (($# >= 2)) || usage; ENV_FILE=$2; shift 2 ;;
        --fresh) FRESH=1; shift ;;
        --remove) REMOVE=1; shift ;;
        -h | --help) usage ;;
        *) echo "mariadb.sh: unknown argument '$1'" >&2; usage ;;
    esac
done
set_paths

case $COMMAND in
    start) cmd_start ;;
    stop) cmd_stop ;;
    status) cmd_status ;;
    *) usage ;;
esac
