#!/usr/bin/env python3
"""Kills every moving subcommand of the probe at each step of its move and
recovers with the probe's own `recovery` verbs.

For each verb (trash-move, delete-after-backup, cleanup-move python,
maven-move, project-move, application-remove) and each step it offers, a
fresh home is made, the verb is run with --kill-at STEP and dies there; then
`recovery list --home H` must name the move (a move killed before it made its
staging folder is not listed, and the list removes its record), say where
the item is, and `recovery put-back` (or `remove-leftover`) must leave the
item byte for byte as it was: in its place, or in the Trash with its info
file; a deletion after a backup put back holds only files equal to the
backup's. No staging folder or journal record may be left. Then: a move
whose folder was renamed after the kill is found and put back there; a
staged entry swapped for a link after the kill is refused with "changed"
and never renamed; a journal folder others may write stops every verb
before it moves anything, with the reason "journal"; and a journal folder
others may write, holding a FIFO, a link and another user's file named like
records, or a journal folder that is a link, still answers the list in
time, with the user's own move and the refusal named. Runs in temporary
homes.

    probe-recovery.py <quarvel-probe>
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
from urllib.parse import unquote

KILLED = -9
STAGING = ".Quarvel-Trash-"
CAPTURE = ["recorded", "staging-created", "receipt-written", "staged", "before-mover"]
TRASH = ["trash-info-written", "trash-renamed", "after-mover", "confirmed"]
# Where the item is after a kill at each step: its place, the staging
# folder, the Trash, or deleted (the backup holds it).
PLACE = {"recorded": "inPlace", "staging-created": "inPlace", "receipt-written": "inPlace",
         "staged": "staged", "before-mover": "staged", "trash-info-written": "staged",
         "trash-renamed": "inTrash", "after-mover": "inTrash", "confirmed": "inTrash"}


def tree(path):
    """Relative path -> bytes (files), "dir" (folders) or "link:" + target."""
    found = {}
    if os.path.islink(path) or not os.path.isdir(path):
        with open(path, "rb") as data:
            return {"": data.read()}
    for folder, folders, files in os.walk(path):
        relative = os.path.relpath(folder, path)
        found[relative] = "dir"
        for name in files:
            full = os.path.join(folder, name)
            key = os.path.normpath(os.path.join(relative, name))
            if os.path.islink(full):
                found[key] = "link:" + os.readlink(full)
            else:
                with open(full, "rb") as data:
                    found[key] = data.read()
    return found


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as out:
        out.write(data)


class Home:
    def __init__(self, sandbox, name):
        self.base = os.path.join(sandbox, name)
        self.home = os.path.join(self.base, "home")
        self.drive = os.path.join(self.base, "drive")
        for folder in (self.base, self.home, os.path.join(self.home, "tmp"), self.drive):
            os.makedirs(folder, mode=0o700)
        self.moves = os.path.join(self.home, ".local/share/Quarvel/Moves")
        self.trash = os.path.join(self.home, ".local/share/Trash")

    def run(self, probe, *arguments):
        environment = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        environment.update(HOME=self.home, TMPDIR=os.path.join(self.home, "tmp"))
        finished = subprocess.run([probe, *arguments], capture_output=True, env=environment,
                                  stdin=subprocess.DEVNULL, timeout=120, cwd=self.home)
        lines = [line for line in finished.stdout.decode("utf-8", "replace").splitlines() if line]
        document = None
        if lines:
            try:
                document = json.loads(lines[-1])
            except json.JSONDecodeError:
                document = {"unreadable": lines[-1]}
        return finished.returncode, document

    def staging(self):
        left = []
        for folder, folders, _ in os.walk(self.home):
            left += [os.path.join(folder, name) for name in folders if name.startswith(STAGING)]
        return left

    def records(self):
        return sorted(os.listdir(self.moves)) if os.path.isdir(self.moves) else []

    def trashed(self):
        """Name in files/ -> original path, for entries with their info file."""
        found = {}
        info = os.path.join(self.trash, "info")
        for name in os.listdir(info) if os.path.isdir(info) else []:
            if not name.endswith(".trashinfo"):
                continue
            with open(os.path.join(info, name), encoding="utf-8") as text:
                for line in text:
                    if line.startswith("Path="):
                        entry = name[: -len(".trashinfo")]
                        if os.path.lexists(os.path.join(self.trash, "files", entry)):
                            found[entry] = unquote(line[5:].strip())
        return found


# Each verb: how its fixture is made (gives the item's path), its arguments,
# and its steps.
def documents_folder(home):
    path = os.path.join(home.home, "Documents/Proyecto")
    for index in range(4):
        write(os.path.join(path, f"sub/f{index}.txt"), b"contenido %d\n" % index * (index + 3))
    write(os.path.join(path, "nota.txt"), b"nota\n")
    return path


def drive_facts(home):
    facts = os.path.join(home.base, "drives.json")
    with open(facts, "w") as out:
        json.dump({os.path.join(home.home, "Documents"):
                   {"volume": "A", "partition": "PA", "wholeDisk": "vda", "external": False},
                   home.drive: {"volume": "B", "partition": "PB", "wholeDisk": "sdb",
                                "external": True}}, out)
    return facts


def pip_cache(home):
    path = os.path.join(home.home, ".cache/pip/http")
    for index in range(5):
        digest = hashlib.sha256(b"%d" % index).hexdigest()
        write(os.path.join(path, digest[0], digest[1], digest), b"cache %d\n" % index * 50)
    return path


def maven_marker(home):
    folder = os.path.join(home.home, ".m2/repository/org/ex/lib/1.0")
    write(os.path.join(folder, "lib-1.0.pom"), b"<project/>\n")
    marker = os.path.join(folder, "lib-1.0.jar.lastUpdated")
    write(marker, b"#NOTE: failed\nhttps\\://repo/.error=\n")
    old = 1577836800
    os.utime(marker, (old, old))
    return marker


def project(home):
    root = os.path.join(home.home, "Projects/app")
    os.makedirs(root)
    git = ["git", "-C", root, "-c", "init.defaultBranch=main", "-c", "user.name=q", "-c",
           "user.email=q@q"]
    environment = {"PATH": "/usr/bin:/bin", "HOME": root, "GIT_CONFIG_NOSYSTEM": "1"}
    subprocess.run(git + ["init", "-q"], check=True, env=environment)
    write(os.path.join(root, ".gitignore"), b"node_modules/\n")
    write(os.path.join(root, "package.json"), b'{"name":"app","version":"1.0.0"}\n')
    write(os.path.join(root, "package-lock.json"), b'{"lockfileVersion":3}\n')
    subprocess.run(git + ["add", ".gitignore", "package.json", "package-lock.json"], check=True,
                   env=environment)
    subprocess.run(git + ["commit", "-qm", "init"], check=True, env=environment)
    for index in range(3):
        write(os.path.join(root, f"node_modules/pkg{index}/lib/m.js"), b"module %d\n" % index)
    return os.path.join(root, "node_modules")


def desktop_entry(home):
    path = os.path.join(home.home, ".local/share/applications/editor.desktop")
    write(path, b"[Desktop Entry]\nType=Application\nName=Editor\nExec=/opt/editor/editor\n")
    return path


VERBS = {
    "trash-move": (documents_folder,
                   lambda home, item, step: ["trash-move", "--kill-at", step,
                                             os.path.dirname(item), os.path.basename(item)],
                   CAPTURE + TRASH),
    "delete-after-backup": (documents_folder,
                            lambda home, item, step: ["delete-after-backup", "--drive-facts",
                                                      drive_facts(home), "--kill-at", step,
                                                      os.path.dirname(item), home.drive,
                                                      os.path.basename(item)],
                            CAPTURE + ["delete-entry@1", "delete-entry@3", "after-mover",
                                       "confirmed"]),
    # The sandbox policy looks for no process of the user: this very test
    # runs Python, which would hold the pip cache.
    "cleanup-move": (pip_cache,
                     lambda home, item, step: ["cleanup-move", "python", "--home", home.home,
                                               "--sandbox-policy", "--kill-at", step],
                     CAPTURE + TRASH),
    "maven-move": (maven_marker,
                   lambda home, item, step: ["maven-move", "--home", home.home, "--sandbox-policy",
                                             "--kill-at", step],
                   CAPTURE + TRASH),
    "project-move": (project,
                     lambda home, item, step: ["project-move", os.path.dirname(item), "--kill-at",
                                               step],
                     CAPTURE + TRASH),
    "application-remove": (desktop_entry,
                           lambda home, item, step: ["application-remove", item, "--home",
                                                     home.home, "--kill-at", step],
                           CAPTURE + TRASH),
}


def backup_tree(home, name):
    backups = [entry for entry in os.listdir(home.drive) if entry.startswith("Quarvel-Backup-")]
    if len(backups) != 1:
        return None, None
    return os.path.join(home.drive, backups[0]), tree(
        os.path.join(home.drive, backups[0], "contents", name))


def check_killed(probe, sandbox, verb, step, expect):
    make, arguments, _ = VERBS[verb]
    home = Home(sandbox, f"{verb}-{step.replace('@', '-')}")
    item = make(home)
    before = tree(item)
    status, answer = home.run(probe, *arguments(home, item, step))
    where = f"{verb} --kill-at {step}"
    if status != KILLED:
        expect(False, f"{where}: exit {status}, {answer}")
        return
    deletion = verb == "delete-after-backup"
    place = "deleted" if deletion and step in ("after-mover", "confirmed") else \
        "staged" if step.startswith("delete-entry") else PLACE[step.split("@")[0]]

    status, listed = home.run(probe, "recovery", "list", "--home", home.home)
    expect(status == 0 and listed and "moves" in listed, f"{where}: list exit {status}, {listed}")
    moves = (listed or {}).get("moves", [])
    if step == "recorded":
        expect(moves == [], f"{where}: a move without a folder is listed: {moves}")
        expect(home.records() == [], f"{where}: its record stays: {home.records()}")
        expect(tree(item) == before, f"{where}: the item changed")
        return
    expect(len(moves) == 1, f"{where}: {len(moves)} moves listed: {listed}")
    if len(moves) != 1:
        return
    move = moves[0]
    parent = os.path.dirname(item)
    expect(move["stagingPath"] == os.path.join(parent, STAGING + move["id"]),
           f"{where}: staging path {move['stagingPath']}")
    expect(move["originalPath"] == item and move["recorded"], f"{where}: {move}")
    expect(move["item"] == place, f"{where}: the item is said to be {move['item']}, not {place}")
    if place == "inTrash":
        expect(move["trashName"] in home.trashed(), f"{where}: trash name {move['trashName']}")
    if deletion:
        backup, _ = backup_tree(home, os.path.basename(item))
        expect(move["deletion"] and move["backup"] and move["backup"]["path"] == backup,
               f"{where}: the backup is not named: {move}")
    leftover = move["kind"] == "leftover"
    expect(leftover == (place != "staged"), f"{where}: kind {move['kind']}")
    verb_name = "remove-leftover" if leftover else "put-back"
    status, done = home.run(probe, "recovery", verb_name, move["id"], "--home", home.home)
    expect(status == 0 and done and done.get("done"), f"{where}: {verb_name}: {status} {done}")

    expect(home.staging() == [], f"{where}: staging folders left: {home.staging()}")
    expect(home.records() == [], f"{where}: records left: {home.records()}")
    if place in ("inPlace", "staged") and not deletion:
        expect(tree(item) == before, f"{where}: the item is not back whole")
    elif place == "inTrash":
        trashed = [name for name, original in home.trashed().items() if original == item]
        expect(len(trashed) == 1 and tree(os.path.join(home.trash, "files", trashed[0])) == before,
               f"{where}: the item is not whole in the Trash: {home.trashed()}")
    elif deletion:
        _, backed = backup_tree(home, os.path.basename(item))
        expect(backed == before, f"{where}: the backup does not hold all of the item")
        left = tree(item) if os.path.lexists(item) else {}
        expect(all(backed.get(path) == data for path, data in left.items()),
               f"{where}: what is back differs from the backup")
        if step == "delete-entry@1":
            expect(left == before, f"{where}: killed before its first removal, yet not whole")
        elif step.startswith("delete-entry"):
            expect(0 < len(left) < len(before), f"{where}: {len(left)} of {len(before)} back")


def check_renamed(probe, sandbox, expect):
    """A kill at `staged`, then the folder that held the item and the one above it renamed."""
    for renamed in ("parent", "grandparent"):
        home = Home(sandbox, f"renamed-{renamed}")
        item = os.path.join(home.home, "Documents/Projects/report.txt")
        write(item, b"informe\n")
        status, _ = home.run(probe, "trash-move", "--kill-at", "staged", os.path.dirname(item),
                             "report.txt")
        expect(status == KILLED, f"renamed {renamed}: trash-move exit {status}")
        if renamed == "parent":
            os.rename(os.path.dirname(item), os.path.dirname(item) + "-2026")
            now = os.path.join(home.home, "Documents/Projects-2026/report.txt")
        else:
            os.rename(os.path.join(home.home, "Documents"), os.path.join(home.home, "Docs"))
            now = os.path.join(home.home, "Docs/Projects/report.txt")
        status, listed = home.run(probe, "recovery", "list", "--home", home.home)
        moves = (listed or {}).get("moves", [])
        expect(status == 0 and len(moves) == 1 and moves[0]["folder"] == "moved" and
               moves[0]["putBackPath"] == now, f"renamed {renamed}: {listed}")
        if len(moves) == 1:
            status, done = home.run(probe, "recovery", "put-back", moves[0]["id"], "--home",
                                    home.home)
            expect(done and done.get("done"), f"renamed {renamed}: put-back {done}")
        expect(os.path.isfile(now) and open(now, "rb").read() == b"informe\n",
               f"renamed {renamed}: not back in the renamed folder")
        expect(home.staging() == [] and home.records() == [], f"renamed {renamed}: leftovers")


def outcomes_of(answer):
    """Every outcome of a moving verb's answer, however deep it lies."""
    if isinstance(answer, dict):
        if "moved" in answer and ("failure" in answer or "cacheFailure" in answer):
            return [answer]
        return [found for value in answer.values() for found in outcomes_of(value)]
    if isinstance(answer, list):
        return [found for value in answer for found in outcomes_of(value)]
    return []


def check_refused_journal(probe, sandbox, expect):
    """A journal folder others may write: no verb moves anything, and the reason is the journal."""
    for verb, (make, arguments, _) in VERBS.items():
        home = Home(sandbox, f"journal-shared-{verb}")
        os.makedirs(home.moves)
        os.chmod(home.moves, 0o777)
        item = make(home)
        before = tree(item)
        given = arguments(home, item, "")
        at = given.index("--kill-at")
        status, answer = home.run(probe, *(given[:at] + given[at + 2:]))
        where = f"refused journal: {verb}"
        if verb == "delete-after-backup":
            expect(status == 1 and (answer or {}).get("error") == "journal",
                   f"{where}: exit {status}, {answer}")
            expect(os.listdir(home.drive) == [], f"{where}: a backup was made")
        else:
            outcomes = outcomes_of(answer)
            expect(status == 0 and len(outcomes) == 1 and not outcomes[0]["moved"] and
                   outcomes[0].get("failure", outcomes[0].get("cacheFailure")) == "journal",
                   f"{where}: exit {status}, {answer}")
        expect(tree(item) == before and home.staging() == [] and home.records() == [] and
               home.trashed() == {}, f"{where}: something moved")
        status, listed = home.run(probe, "recovery", "list", "--home", home.home)
        expect(status == 0 and (listed or {}).get("journalRefusal", {}).get("problem") == "shared",
               f"{where}: list {listed}")


def check_untrusted_records(probe, sandbox, expect):
    """Things named like records in a journal folder others may write, then a
    journal folder that is a link: the list answers in time and names the
    user's own move and the refusal."""
    home = Home(sandbox, "journal-untrusted")
    item = documents_folder(home)
    status, _ = home.run(probe, "trash-move", "--kill-at", "staged", os.path.dirname(item),
                         "Proyecto")
    expect(status == KILLED, f"untrusted records: trash-move exit {status}")
    os.chmod(home.moves, 0o777)
    fifo = os.path.join(home.moves, "22222222-3333-4444-8555-666666666666.json")
    link = os.path.join(home.moves, "33333333-4444-4555-8666-777777777777.json")
    theirs = os.path.join(home.moves, "11111111-2222-4333-8444-555555555555.json")
    os.mkfifo(fifo, 0o600)
    os.symlink("/etc/passwd", link)
    write(theirs, b"{}")
    if os.geteuid() == 0:
        os.chown(theirs, 65534, 65534)
    for case in ("shared", "link"):
        if case == "link":
            os.chmod(home.moves, 0o700)
            for name in (fifo, link, theirs):
                os.unlink(name)
            os.rename(home.moves, home.moves + "-real")
            os.symlink(home.moves + "-real", home.moves)
        where = f"untrusted records ({case})"
        try:
            status, listed = home.run(probe, "recovery", "list", "--home", home.home)
        except subprocess.TimeoutExpired:
            expect(False, f"{where}: the list hung")
            continue
        listed = listed or {}
        expect(status == 0 and listed.get("journalRefusal", {}).get("problem") == case,
               f"{where}: {listed}")
        if case == "shared":
            expect(sorted(listed.get("notRecords", [])) == sorted([fifo, link, theirs]),
                   f"{where}: not records {listed.get('notRecords')}")
            moves = listed.get("moves", [])
            expect(len(moves) == 1 and moves[0]["originalPath"] == item and moves[0]["recorded"],
                   f"{where}: the user's own move is not listed: {moves}")


def check_swapped(probe, sandbox, expect):
    """The staged entry swapped for a link after the kill: put-back refuses, renames nothing."""
    home = Home(sandbox, "swapped")
    item = documents_folder(home)
    status, _ = home.run(probe, "trash-move", "--kill-at", "staged", os.path.dirname(item),
                         "Proyecto")
    expect(status == KILLED, f"swapped: trash-move exit {status}")
    staged = [os.path.join(folder, "Proyecto") for folder in home.staging()]
    if len(staged) != 1:
        expect(False, f"swapped: staging folders {home.staging()}")
        return
    shutil.rmtree(staged[0])
    os.symlink("/etc", staged[0])
    status, listed = home.run(probe, "recovery", "list", "--home", home.home)
    moves = (listed or {}).get("moves", [])
    expect(len(moves) == 1, f"swapped: {listed}")
    if len(moves) != 1:
        return
    status, done = home.run(probe, "recovery", "put-back", moves[0]["id"], "--home", home.home)
    expect(status == 0 and done and not done.get("done") and done.get("reason") == "changed",
           f"swapped: put-back {done}")
    expect(not os.path.lexists(item) and os.path.islink(staged[0]),
           "swapped: the link was renamed")


def main():
    probe = os.path.abspath(sys.argv[1])
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    sandbox = tempfile.mkdtemp(prefix="quarvel-probe-recovery.")
    try:
        os.chmod(sandbox, 0o700)
        for verb, (_, _, steps) in VERBS.items():
            for step in steps:
                check_killed(probe, sandbox, verb, step, expect)
        check_renamed(probe, sandbox, expect)
        check_refused_journal(probe, sandbox, expect)
        check_untrusted_records(probe, sandbox, expect)
        check_swapped(probe, sandbox, expect)
    finally:
        shutil.rmtree(sandbox, ignore_errors=True)
    print("\n".join(failures) if failures else "ok")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
