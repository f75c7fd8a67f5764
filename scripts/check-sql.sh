#!/usr/bin/env bash
# Fails when SQL appears outside the data layer (db/): Qt Sql's query, database,
# record and model classes, or a string literal that starts with an SQL statement
# (SELECT, INSERT, UPDATE, DELETE, CREATE, ALTER, DROP, PRAGMA). The other layers
# ask db/ functions instead. Tests (tests/) and benchmarks (bench/) are exempt:
# they look into the database on purpose, and they are not scanned.
# Whole-line comments are skipped; keywords count in capitals only, so that a
# key name such as "Insert" is no statement.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(app session tools charts reports acquisition device core)
present=()
for folder in "${folders[@]}"; do
    [[ -d "$folder" ]] && present+=("$folder")
done
((${#present[@]})) || exit 0

classes='\bQSql(Query|QueryModel|TableModel|RelationalTableModel|Database|Record|Field|Index|Result)\b'
# An opening quote (a raw string's parenthesis included), spaces, then the statement's keyword.
statement='"\(?[[:space:]]*(SELECT|INSERT|UPDATE|DELETE|CREATE|ALTER|DROP|PRAGMA)\b'

found="$(grep -rnE --include='*.cpp' --include='*.h' --include='*.hpp' --include='*.cc' \
    "$classes|$statement" "${present[@]}" |
    grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|/?\*)' || true)"

if [[ -n "$found" ]]; then
    echo "SQL outside db/ (put it into a function of the data layer and call that):" >&2
    echo "$found" >&2
    exit 1
fi
