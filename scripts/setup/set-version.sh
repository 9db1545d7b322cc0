#!/bin/sh
# Copies a conf.ini from standard input to standard output with
# [Version] Current set to $1: the first [Version] section gets it as its
# first key, other Current keys of [Version] sections go, and a file without
# the section gets one at its end. Line ends (CR LF or LF) and a UTF-8
# byte-order mark are kept; section and key names match in any letter case.
set -eu
awk -v version="$1" '
function header(line) {
	sub(/^\357\273\277/, "", line)
	sub(/\r$/, "", line)
	if (line !~ /^[ \t]*\[.*\][ \t]*$/)
		return ""
	sub(/^[ \t]*\[[ \t]*/, "", line)
	sub(/[ \t]*\][ \t]*$/, "", line)
	return tolower(line) == "" ? " " : tolower(line)
}
{
	if (NR == 1 && $0 ~ /\r$/)
		eol = "\r"
	name = header($0)
	if (name != "") {
		inVersion = name == "version"
		print
		if (inVersion && !done) {
			print "Current=" version eol
			done = 1
		}
		next
	}
	if (inVersion && tolower($0) ~ /^[ \t]*current[ \t]*=/)
		next
	print
}
END {
	if (!done)
		printf "[Version]%s\nCurrent=%s%s\n", eol, version, eol
}'
