# Shared steps of scripts/run and scripts/screenshot; sourced, not run.
# Needs root and build; leaves home, ctl and a trap that stops the server it started.

home=$build/bin
demo_started=0

# Starts the private MariaDB server; stops it at exit when it was not running before.
demo_start_server() {
  demo_started=0
  "$root/scripts/dev-db" status >/dev/null 2>&1 || demo_started=1
  "$root/scripts/dev-db" start
  trap demo_cleanup EXIT
}
demo_cleanup() {
  if [ "$demo_started" -eq 1 ]; then
    "$root/scripts/dev-db" stop >/dev/null || true
  fi
}

ctl() { "$home/cmanctl" --home "$home" "$@"; }

# Writes cman.ini for the demo databases and creates them when they are missing.
demo_prepare() {
  local conn=$build/dev-db/connection.ini
  value() { sed -n "s/^$1=//p" "$conn"; }
  # A password goes in on standard input, never as an argument (ps shows those).
  set_password() { # section key
    printf '%s' "$(value password)" | ctl settings set "$1" "$2" --encrypted
  }
  # Connection settings for the demo databases; secrets are stored encrypted.
  set_connection() { # section database
    ctl settings set "$1" ServerName "$(value host)" --encrypted
    ctl settings set "$1" Port "$(value port)"
    ctl settings set "$1" UserName "$(value user)" --encrypted
    set_password "$1" Password
    ctl settings set "$1" DBName "$2"
  }
  set_connection CMAN cman_demo
  set_connection REF cman_demo_ref
  set_connection IMP cman_demo_imp
  set_connection EXP cman_demo_exp
  # The web API exchange database of this deployment.
  ctl settings set Site WebApiDBServer "$(value host)"
  ctl settings set Site WebApiDBPort "$(value port)"
  ctl settings set Site WebApiDBUser "$(value user)" --encrypted
  set_password Site WebApiDBPassword
  ctl settings set Site WebApiDBName cman_demo_webapi

  # Where the generation window writes its documents, unless one was chosen already.
  if [ -z "$(ctl settings get XML XMLFolder)" ]; then
    mkdir -p "$build/demo-xml"
    ctl settings set XML XMLFolder "$build/demo-xml"
  fi
  # Where received answers are stored, likewise.
  if [ -z "$(ctl settings get XML RCFolder)" ]; then
    mkdir -p "$build/demo-rc"
    ctl settings set XML RCFolder "$build/demo-rc"
  fi

  ctl db init --demo
}
