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
# Demo rows the page's queries read (a table of the demo only, not of the system).
sqlite3 "$db" <<SQL
CREATE TABLE demo_paciente (id INTEGER PRIMARY KEY, nome VARCHAR(60) NOT NULL, nascimento DATE, saldo DECIMAL(9,2));
INSERT INTO demo_paciente VALUES (1, 'Ana Souza', '1980-03-14', 120.50), (2, 'João Lima', '1975-11-02', 0),
  (3, 'Marta <Dias> & Cia', NULL, 35.75);
SQL

echo "== registration"
"$comhost" register "$build/frame/libOrvexCom11.so"
"$comhost" register "$build/frame/libQuorinCom11.so"
"$comhost" register "$build/templates/htmlclass/libQuorinHtml.so"
# The stand-in of the PDFCreator automation server (its printer is installed at its first start).
"$comhost" register "$build/printing/standins/libQuorinPdfStandins.so"

echo "== registered classes"
"$comhost" classes | grep -v $'^\t'

echo "== a page's calls"
# The message list: a page adds messages and writes the list's XML and JSON.
"$comhost" call orvex11.ucom_msg --session APP_NAME=tellavo --session-id 1 \
  -- uof_add_msg_erro "Falha na gravação: <campo> & valor" \
  -- uof_add_msg_info "Paciente atualizado" \
  -- uof_add_msg_dado "42" "id_paciente" \
  -- uof_get_msg_count -- uof_tostring -- uof_to_json -- completework
# The query component: activation connects from the settings file above; queryone gives row 1,
# column 1 as text, query a record set of every row; a statement that writes is refused with a
# message. The component's outgoing messages come back as HTML boxes (texts escaped).
"$comhost" call orvex11.ucom_database --session APP_NAME=tellavo --session-id 1 \
  -- queryone "select count(*) from demo_paciente" \
  -- queryone "select nome from demo_paciente where id = 2" \
  -- queryone "select saldo from demo_paciente order by id" \
  -- query "select id, nome, nascimento, saldo from demo_paciente order by id" \
  -- queryone "delete from demo_paciente" \
  -- uof_add_msg_sucesso_out "Consulta concluída" \
  -- uof_add_msg_atencao_out "Paciente 'Marta <Dias> & Cia' sem convênio" \
  -- uof_add_msg_info_out $'Linha 1\r\nLinha 2' \
  -- uof_add_msg_dado_out "3" "total" \
  -- uof_count_msg_out -- uof_get_msg -- completework
# The utility component: a message box, the server time (QUORIN_CLOCK fixes it), a setting, a
# counter drawn twice, a single-row query and an access answer.
QUORIN_CLOCK="2025-01-01 08:30:00" "$comhost" call orvex11.ucom_util --session APP_NAME=tellavo --session userLoged=BROMELIAX \
  -- uof_msg_erro "Falha na gravação" -- uof_get_server_datetime \
  -- uof_busca_dupla_ini QUORIN MULT_EMP QUORIN MULT_EMP N -- uof_contador DEM 125 -- uof_contador DEM 125 \
  -- uof_query "select count(*) from cnt" -- uof_access_control BROMELIAX ADM_DWO
# The file component: an upload saved and removed in the temporary folder; a path that leaves it
# is refused.
"$comhost" call orvex11.ucom_file_system --session APP_NAME=tellavo \
  -- save_to_disk '\quorin\temp\upload.txt' "conteúdo enviado" -- remove '\quorin\temp\upload.txt' \
  -- remove '\quorin\temp\..\quorin.ini'
# The connection check against the settings above.
"$comhost" call orvex11.ucom_server_validate --session APP_NAME=tellavo -- uof_dbconnection -- uof_get_msg
# The portal: demo rows for news, postal codes, the mailbox and a questionnaire, then one call of
# each component as the user ana (QUORIN_CLOCK fixes "now"; a stored title with markup shows as
# text).
sqlite3 "$db" <<SQL
INSERT INTO usr (usr_login, usr_nome, usr_grp) VALUES ('ana', 'Ana Souza', 'RECEP'), ('bruno', 'Bruno Reis', 'RECEP');
INSERT INTO grp (grp_cod) VALUES ('RECEP');
INSERT INTO web_ntc VALUES (1, 'Novo horário da coleta', 'A coleta abre às 6h.', 'coleta.jpg', 'ana', 'N', NULL,
  '2025-01-01 07:00:00.000000', '2025-02-01 00:00:00.000000'),
  (2, '<b>Aviso</b> & lembrete', 'Texto <i>marcado</i>', '', 'bruno', 'N', 'RECEP',
  '2025-01-01 08:00:00.000000', '2025-02-01 00:00:00.000000');
INSERT INTO cep_ufs VALUES ('RS', 'Rio Grande do Sul');
INSERT INTO cep_loc VALUES (2, 'PORTO ALEGRE', 'RS');
INSERT INTO cep_bai VALUES (4, 2, 'CENTRO HISTORICO', 'RS');
INSERT INTO cep_tit VALUES (3, 'RUA', 'R', '1');
INSERT INTO cep_log VALUES ('90020000', 'ANDRADAS, DOS', '- ATE 500', 'RS', 2, 4, 3);
INSERT INTO cfg (cfg_cid, cfg_uf) VALUES ('PORTO ALEGRE', 'RS');
INSERT INTO pac (pac_reg, pac_nome, pac_sexo) VALUES (1, 'Maria Lima', 'F');
INSERT INTO osm (osm_serie, osm_num, osm_str, osm_cnv) VALUES (1, 100, 'LAB', 'C1');
INSERT INTO smm (smm_osm_serie, smm_osm, smm_num, smm_cod, smm_tpcod, smm_exec, smm_cnv_cod, smm_pac_reg) VALUES (1, 100, 1, 'GLI', 'S', '', 'C1', 1);
INSERT INTO qst (qst_cod, qst_nome) VALUES (10, 'Jejum');
INSERT INTO qst_smk VALUES (10, 'GLI', '', 'S');
INSERT INTO pgt (pgt_qst_cod, pgt_cod, pgt_texto, pgt_tipo, pgt_ind_obrig) VALUES (10, 1, 'Horas de jejum', 'N', 'S');
SQL
export QUORIN_CLOCK="2025-01-15 10:00:00"
"$comhost" call orvex11.ucom_noticias --session APP_NAME=tellavo --session userLoged=ana \
  -- uof_get_noticias ana RECEP -- uof_get_noticia_full 2
"$comhost" call orvex11.ucom_cep --session APP_NAME=tellavo --session userLoged=ana \
  -- uof_prepara_cep 90020-000 -- uof_prepara "RUA DOS ANDRADAS, 500" "" "" ""
"$comhost" call orvex11.ucom_caixa_postal --session APP_NAME=tellavo --session userLoged=ana \
  -- uof_enviar_msg ana "bruno" "Coleta" "Amanhã às 6h" false false -- nid -- uof_select_usr RECEP "" 0
"$comhost" call orvex11.ucom_pesqa --session APP_NAME=tellavo --session userLoged=ana \
  -- uof_qst_verifica 1 100 -- uof_qst_prepara 1 100 ana -- uof_qst_verifica 1 100
unset QUORIN_CLOCK
# Asynchronous invocation: the worker program installed beside the libraries runs the system's
# empty function in the background; the page polls the progress file named in the answer.
mkdir -p "$QUORIN_DRIVE/quorin/libs"
install -m 0755 "$build/invoke/invoke_worker" "$QUORIN_DRIVE/quorin/libs/tellavo_invoke_function"
answer=$("$comhost" call orvex11.ucom_invoke_function --session APP_NAME=tellavo --session userLoged=DEMO \
  -- add paciente 42 -- invoke_async uof_gen "")
echo "$answer"
progress=$(printf '%s' "$answer" | sed -n 's/.*<id>file_async<\/id><tp>4<\/tp><tx>\([^<]*\)<\/tx>.*/\1/p')
for _ in $(seq 100); do
  grep -q '<id>status</id><tp>[^<]*</tp><tx>[-0]' "$QUORIN_DRIVE/quorin/temp/$progress" 2>/dev/null && break
  sleep 0.1
done
cat "$QUORIN_DRIVE/quorin/temp/$progress"; echo

echo "== the one-trip page"
# The demo object and its table, then the page host on loopback: by default it answers one
# request for the page (its first lines are shown) and stops; QUORIN_DEMO_SERVE=1 keeps it
# serving until Ctrl-C (QUORIN_DEMO_PORT chooses the port).
mkdir -p "$QUORIN_DRIVE/quorin/dwo"
cp "$top/tools/demo/d_demo_people.srd" "$QUORIN_DRIVE/quorin/dwo/"
sqlite3 "$db" < "$top/tools/demo/demo_people.sql"
sqlite3 "$db" "insert into demo_people(name, amount) values ('Ana', 10.5), ('Bruno <b>', 3), ('Carla \"C\"', 1.25)"
# The Web DataWindow server component over the same object, as a page calls it.
"$comhost" call orvex11.HTMLDataWindow --session APP_NAME=tellavo \
  -- create "$(cat "$top/tools/demo/d_demo_people.srd")" -- settransobject -- retrieve -- rowcount \
  -- describe "datawindow.data" -- completework
# The same object saved as PDF in the export folder; a path outside it is refused.
"$comhost" call orvex11.HTMLDataWindow --session APP_NAME=tellavo \
  -- create "$(cat "$top/tools/demo/d_demo_people.srd")" -- settransobject -- retrieve \
  -- saveaspdf '\quorin\temp\demo_people.pdf' -- saveaspdf '\quorin\demo_people.pdf' -- getlasterrorstring
pdfinfo "$QUORIN_DRIVE/quorin/temp/demo_people.pdf" | grep -E '^(Pages|Page size):'
# The PDFCreator stand-in: its program starts stopped, with no job waiting.
"$comhost" call PDFCreator.clsPDFCreator -- cstart /NoProcessingAtStartup -- ccountofprintjobs -- cprinterstop
echo "== the PDF back-ends"
# PDF995's and Distiller's stand-ins set up beside PDFCreator's, then one letter through each
# back-end as the setting QUORIN/PDF names it.
QUORIN_BUILD="$build" bash "$top/tools/demo/pdf_backends.sh"
if [ "${QUORIN_DEMO_SERVE:-0}" = 1 ]; then
  port=${QUORIN_DEMO_PORT:-8080}
  echo "open http://127.0.0.1:$port/dw/d_demo_people (Ctrl-C ends the host)"
  exec "$comhost" serve --port "$port" --root "$top/web" --objects "$QUORIN_DRIVE/quorin/dwo"
fi
log=$(mktemp)
"$comhost" serve --port 0 --root "$top/web" --objects "$QUORIN_DRIVE/quorin/dwo" >"$log" 2>&1 &
host=$!
trap 'kill $host 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 100); do grep -q 'http://' "$log" && break; sleep 0.1; done
url=$(sed -n 's/^comhost serve: \(http:[^ ]*\)$/\1/p' "$log")
echo "GET ${url}dw/d_demo_people"
page=$(curl -sS "${url}dw/d_demo_people"); printf "%s\n" "${page:0:1500}"
echo "(QUORIN_DEMO_SERVE=1 ./dev demo keeps the page host running for a browser)"
