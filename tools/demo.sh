#!/usr/bin/env bash
# The main job on the embedded default: a drive folder with the settings file, a fresh SQLite
# database with the system's tables, both component libraries registered, then the page's
# calls played through comhost. Run by "./dev demo" after a Release build.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${QUORIN_BUILD:-$top/build/release}
export QUORIN_DRIVE=${QUORIN_DRIVE:-$top/drive}
comhost="$build/tools/comhost/comhost"

mkdir -p "$QUORIN_DRIVE/quorin/temp" "$QUORIN_DRIVE/quorin/trace"
db="$QUORIN_DRIVE/quorin/quorin.db"
ini="$QUORIN_DRIVE/quorin/quorin.ini"
# The demo's own settings: the database file is a Windows path under the drive.
cat > "$ini" <<INI
[quorin]
DBMS=SQLITE
Database=\\quorin\\quorin.db
INI
echo "== database"
rm -f "$db" "$db-wal" "$db-shm"
"$build/tools/setup/quorin_setup" "$db"

echo "== registration"
"$comhost" register "$build/frame/libOrvexCom11.so"
"$comhost" register "$build/frame/libQuorinCom11.so"

echo "== registered classes"
"$comhost" classes | grep -v $'^\t'

echo "== a page's calls"
# The message list: a page adds messages and writes the list's XML and JSON.
"$comhost" call orvex11.ucom_msg --session APP_NAME=tellavo --session-id 1 \
  -- uof_add_msg_erro "Falha na gravação: <campo> & valor" \
  -- uof_add_msg_info "Paciente atualizado" \
  -- uof_add_msg_dado "42" "id_paciente" \
  -- uof_get_msg_count -- uof_tostring -- uof_to_json -- completework
# The query component: activation connects from the settings file above; one read-only statement.
"$comhost" call orvex11.ucom_database --session APP_NAME=tellavo --session-id 1 \
  -- queryone "select count(*) from sqlite_schema where type = 'table'" \
  -- queryone "delete from cnt" -- uof_get_msg
# Classes whose business class is not built yet answer -8305 at creation.
"$comhost" call orvex11.ucom_util --session APP_NAME=tellavo -- uof_msg_erro "Falha na gravação" || true

echo "== the one-trip page"
# The demo object and its table; then the page host on loopback until Ctrl-C
# (QUORIN_DEMO_SERVE=0 leaves it out, QUORIN_DEMO_PORT chooses the port).
mkdir -p "$QUORIN_DRIVE/quorin/dwo"
cp "$top/tools/demo/d_demo_people.srd" "$QUORIN_DRIVE/quorin/dwo/"
sqlite3 "$db" < "$top/tools/demo/demo_people.sql"
sqlite3 "$db" "insert into demo_people(name, amount) values ('Ana', 10.5), ('Bruno <b>', 3), ('Carla \"C\"', 1.25)"
if [ "${QUORIN_DEMO_SERVE:-1}" != 0 ]; then
  port=${QUORIN_DEMO_PORT:-8080}
  echo "open http://127.0.0.1:$port/dw/d_demo_people (Ctrl-C ends the host)"
  exec "$comhost" serve --port "$port" --root "$top/web" --objects "$QUORIN_DRIVE/quorin/dwo"
fi
