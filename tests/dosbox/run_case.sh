#!/usr/bin/env bash
# Runs one DOSBox case through the end-to-end harness (../e2e/run_case.sh),
# once what it needs is there. A case's `needs` file names what it needs:
# `dosbox` (the emulator and the DOS stand-ins) or `standins` (those alone).
set -u
case_dir=$1
source "$(dirname "$0")/lib.sh"
if [ -f "$case_dir/needs" ]; then
    case $(cat "$case_dir/needs") in
        dosbox) need_dosbox ;;
        standins) need_standins ;;
    esac
fi
exec bash "$(dirname "$0")/../e2e/run_case.sh" "$case_dir"
