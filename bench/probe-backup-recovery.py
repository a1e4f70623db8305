#!/usr/bin/env python3
"""Checks that `backup expired` recovers retired folders before it answers,
and that `backup verify` says the same of each folder.

A backup is made, restored and its retirement killed, once before its first
deletion and once after it began: `backup expired` must then list the first
backup again under its own name (and `backup verify` pass there) and the
second as an interrupted retirement (and `backup verify` refuse it, naming
the retired state). A whole retired folder that the drive folder lists at
entry 1,231 of 1,503, beyond the scan's budget of entries, is still renamed
back. Runs in a temporary HOME.

    probe-backup-recovery.py <quarvel-probe>
"""
import json
import os
import subprocess
import sys
import tempfile
import uuid

FAR = "2099-01-01T00:00:00Z"


def run(probe, home, *arguments):
    environment = dict(os.environ, HOME=home)
    for name in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        environment.pop(name, None)
    finished = subprocess.run([probe, *arguments], capture_output=True, env=environment,
                              stdin=subprocess.DEVNULL, timeout=120, cwd=home)
    lines = finished.stdout.decode("utf-8", "replace").splitlines()
    return finished.returncode, json.loads(lines[-1]) if lines else None


def place_beyond_budget(drive, retired, before, after):
    """Fillers around the retired folder until the drive folder lists it with
    `before` entries ahead and `after` behind, then only those: gives its new
    name (None when it could not be placed) and the fillers' names.

    Where a name comes in a listing is the file system's own choice: the
    order names were made in, either way round (tmpfs), or that of their
    hashes (ext4). So fillers are made before and after the folder comes in
    anew under a fresh retired name, and it comes in again until it lands
    where asked; removing names keeps the order of the others."""
    aside = drive + "-aside"
    made = []

    def fill(count):
        for _ in range(count):
            name = f"filler-{len(made)}"
            open(os.path.join(drive, name), "w").close()
            made.append(name)

    fill(before + 300)
    name = retired
    for attempt in range(64):
        os.rename(os.path.join(drive, name), aside)
        name = ".Quarvel-Backup-retired-" + str(uuid.uuid4()).upper()
        os.rename(aside, os.path.join(drive, name))
        if attempt == 0:
            fill(after + before + 300)
        order = os.listdir(drive)
        index = order.index(name)
        if index >= before and len(order) - index - 1 >= after:
            for at, entry in enumerate(order):
                if at < index - before or at > index + after:
                    os.unlink(os.path.join(drive, entry))
                    made.remove(entry)
            order = os.listdir(drive)
            return (name if order.index(name) == before and len(order) == before + after + 1
                    else None), made
    return None, made


def main():
    probe = os.path.abspath(sys.argv[1])
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    with tempfile.TemporaryDirectory() as sandbox:
        home = os.path.join(sandbox, "home")
        documents = os.path.join(home, "Documents")
        drive = os.path.join(sandbox, "drive")
        for folder in (home, documents, os.path.join(documents, "Proyecto"), drive):
            os.mkdir(folder, 0o700)
        for index in range(3):
            with open(os.path.join(documents, "Proyecto", f"f{index}.txt"), "w") as out:
                out.write("contenido %d\n" % index * (index + 1))
        facts = os.path.join(sandbox, "drives.json")
        with open(facts, "w") as out:
            json.dump({documents: {"volume": "A", "partition": "PA", "wholeDisk": "vda",
                                   "external": False},
                       drive: {"volume": "B", "partition": "PB", "wholeDisk": "sdb",
                               "external": True}}, out)

        status, created = run(probe, home, "backup", "create", "--drive-facts", facts,
                              documents, drive, "Proyecto")
        if status != 0:
            print(f"backup create: exit {status}, {created}")
            return 1
        backup = created["backup"]["path"]

        def retired_names():
            return [name for name in os.listdir(drive) if name.startswith(".Quarvel-Backup-retired-")]

        # Killed before the first deletion: whole, renamed back by the listing.
        status, _ = run(probe, home, "backup", "restore", "--kill-at", "retire-deleting@1", backup,
                        "--into", documents)
        expect(status == -9, f"restore killed before deleting: exit {status}")
        [retired] = retired_names() or [""]
        status, verified = run(probe, home, "backup", "verify", os.path.join(drive, retired))
        expect(status == 0 and verified.get("verified") and verified.get("retired"),
               f"verify of the whole retired folder: exit {status}, {verified}")
        status, listed = run(probe, home, "backup", "expired", "--now", FAR, drive)
        expect(status == 0, f"expired: exit {status}, {listed}")
        expect([item["state"] for item in listed.get("retired", [])] == ["renamed-back"],
               f"expired after a kill before deleting: {listed}")
        expect([item["path"] for item in listed.get("expired", [])] == [backup],
               f"the backup is listed again under its own name: {listed}")
        status, verified = run(probe, home, "backup", "verify", backup)
        expect(status == 0 and verified.get("verified") and not verified.get("retired"),
               f"verify of the renamed-back backup: exit {status}, {verified}")

        # Killed before the first deletion again, its folder then listed at
        # entry 1,231 of 1,503: still renamed back.
        status, _ = run(probe, home, "backup", "restore", "--kill-at", "retire-deleting@1", backup,
                        "--into", documents)
        expect(status == -9, f"restore killed before deleting, again: exit {status}")
        [retired] = retired_names() or [""]
        placed, fillers = place_beyond_budget(drive, retired, 1230, 272)
        expect(placed is not None, "the retired folder could not be placed at entry 1,231")
        if placed is not None:
            status, listed = run(probe, home, "backup", "expired", "--now", FAR, drive)
            expect(status == 0 and listed.get("limited"), f"expired past the budget: {listed}")
            expect([(item["path"], item["state"]) for item in listed.get("retired", [])] ==
                   [(backup, "renamed-back")], f"expired past the budget: {listed}")
            expect(os.path.isdir(backup) and retired_names() == [],
                   "the retired folder beyond the budget is not back under its own name")
        for name in fillers:
            os.unlink(os.path.join(drive, name))

        # Killed once the deletion began: interrupted, kept, refused by both.
        status, _ = run(probe, home, "backup", "restore", "--kill-at", "retire-deleting@3", backup,
                        "--into", documents)
        expect(status == -9, f"restore killed while deleting: exit {status}")
        [retired] = retired_names() or [""]
        status, listed = run(probe, home, "backup", "expired", "--now", FAR, drive)
        expect(status == 0 and listed.get("expired") == [] and listed.get("completeCount") == 0,
               f"expired after a kill while deleting: {listed}")
        expect([(item["path"], item["state"]) for item in listed.get("retired", [])] ==
               [(os.path.join(drive, retired), "interrupted")],
               f"the retired folder is listed as interrupted: {listed}")
        status, verified = run(probe, home, "backup", "verify", os.path.join(drive, retired))
        expect(status == 1 and "interrupted" in verified.get("message", ""),
               f"verify of the interrupted retirement: exit {status}, {verified}")
        expect(retired_names() == [retired], "nothing removed the interrupted retirement")

    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
