#!/usr/bin/env python3
"""Checks the probe's contract on every subcommand it lists.

Each subcommand is given an option no subcommand takes. Whatever it makes of
that, it must answer on stdout with JSON documents, one per line, and exit 0
(it ran), 2 with {"error":"usage"} or 1 with another error code. The probe
run with no subcommand or an unknown one answers with the usage document.
Runs in a temporary HOME, so no subcommand sees this machine's files.

    probe-contract.py <quarvel-probe>
"""
import json
import os
import subprocess
import sys
import tempfile


def run(probe, arguments, home):
    environment = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, ".local/share"),
                       XDG_CACHE_HOME=os.path.join(home, ".cache"),
                       XDG_CONFIG_HOME=os.path.join(home, ".config"))
    finished = subprocess.run([probe, *arguments], capture_output=True, env=environment,
                              stdin=subprocess.DEVNULL, timeout=120, cwd=home)
    lines = finished.stdout.decode("utf-8", "replace").splitlines()
    documents = []
    for line in lines:
        try:
            documents.append(json.loads(line))
        except json.JSONDecodeError:
            return finished.returncode, None, line
    return finished.returncode, documents, None


def main():
    probe = os.path.abspath(sys.argv[1])
    failures = []
    with tempfile.TemporaryDirectory() as home:
        os.chmod(home, 0o700)
        status, documents, bad = run(probe, [], home)
        if status != 2 or not documents or documents[-1].get("error") != "usage":
            failures.append(f"no subcommand: exit {status}, {bad or documents}")
            print("\n".join(failures))
            return 1
        commands = sorted(documents[-1].get("commands", {}))
        if not commands:
            failures.append("the usage document lists no subcommands")
        status, documents, bad = run(probe, ["no-such-subcommand"], home)
        if status != 2 or not documents or documents[-1].get("error") != "usage":
            failures.append(f"unknown subcommand: exit {status}, {bad or documents}")

        for command in commands:
            status, documents, bad = run(probe, [*command.split(), "--no-such-option"], home)
            where = f"{command} --no-such-option"
            if documents is None:
                failures.append(f"{where}: a line on stdout is not JSON: {bad!r}")
                continue
            if not documents:
                failures.append(f"{where}: exit {status} with nothing on stdout")
                continue
            last = documents[-1]
            error = last.get("error") if isinstance(last, dict) else None
            if status == 0 and error is None:
                continue
            if status == 2 and error == "usage" and isinstance(last.get("message"), str):
                continue
            if status == 1 and isinstance(error, str) and error != "usage" and "message" in last:
                continue
            failures.append(f"{where}: exit {status} with {last}")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
