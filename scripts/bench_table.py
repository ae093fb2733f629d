#!/usr/bin/env python3
"""Runs every benchmark program of a build and prints one table.

    bench_table.py BUILD_DIR OUT_DIR

Every executable named *_bench below BUILD_DIR/bench is run with Google
Benchmark's JSON output (OUT_DIR/PROGRAM.json, its console text in
OUT_DIR/PROGRAM.log). The table has a row per workload: its size, its time,
the time of its reference from the same run, and their ratio. A workload
names its reference with the label "ref=NAME", or bench/references.txt
pairs them; counters named *_ms are phases of a workload, shown below it
(in the order of a leading number: "1_extract_ms").
Figures are wall-clock times (BENCH_TIME=cpu: the benchmark thread's CPU
time). Extra options for every program may be given in BENCH_ARGS.
"""
import fnmatch
import json
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SUFFIX = re.compile(r"/(iterations|min_time|min_warmup_time|repeats|threads):[^/]*|/(real_time|process_time|manual_time)")
TIME_KEY = "cpu_time" if os.environ.get("BENCH_TIME") == "cpu" else "real_time"
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def programs(build):
    found = []
    for folder, dirs, files in os.walk(os.path.join(build, "bench")):
        dirs[:] = sorted(d for d in dirs if d != "CMakeFiles" and not d.endswith("_autogen"))
        for name in sorted(files):
            path = os.path.join(folder, name)
            if name.endswith("_bench") and os.access(path, os.X_OK):
                found.append(path)
    return found


def run(program, out_dir, extra):
    name = os.path.basename(program)
    out = os.path.join(out_dir, name + ".json")
    log = os.path.join(out_dir, name + ".log")
    sys.stderr.write(f"bench: running {name}\n")
    with open(log, "w") as text:
        status = subprocess.call([program, f"--benchmark_out={out}", "--benchmark_out_format=json"] + extra,
                                 stdout=text, stderr=subprocess.STDOUT)
    return name, out, status


def short_name(name):
    return SUFFIX.sub("", name)


def size_of(name, counters):
    for part in name.split("/")[1:]:
        if part.isdigit():
            return int(part)
    for key in ("panels", "faces", "packages"):
        if key in counters:
            return int(counters[key])
    m = re.search(r"_(\d+)(M|k)?(?=_|$|[A-Z])", name.split("/")[0])
    if m:
        return int(m.group(1)) * {"M": 1_000_000, "k": 1000, None: 1}[m.group(2)]
    return None


def load_runs(program, path):
    """Runs of one program: name -> record, preferring the median of repetitions."""
    try:
        with open(path) as f:
            data = json.load(f)
    except (OSError, ValueError):
        return {}  # no benchmark ran (a filter that matched none, or a crash)
    runs = {}
    for b in data.get("benchmarks", []):
        if b.get("error_occurred"):
            runs.setdefault(short_name(b.get("run_name", b["name"])), {"error": b.get("error_message", "error")})
            continue
        aggregate = b.get("aggregate_name")
        if b.get("run_type") == "aggregate" and aggregate not in ("median", "mean"):
            continue
        name = short_name(b.get("run_name", b["name"]))
        previous = runs.get(name)
        if previous and previous.get("aggregate") == "median":
            continue
        ms = b[TIME_KEY] * UNIT_MS[b.get("time_unit", "ns")]
        skip = {"name", "run_name", "run_type", "repetitions", "repetition_index", "threads", "iterations",
                "real_time", "cpu_time", "time_unit", "family_index", "per_family_instance_index",
                "aggregate_name", "aggregate_unit", "label", "bytes_per_second", "items_per_second"}
        counters = {k: v for k, v in b.items() if k not in skip and isinstance(v, (int, float))}
        runs[name] = {"program": program, "name": name, "ms": ms, "label": b.get("label", ""),
                      "counters": counters, "aggregate": aggregate}
    return runs


def read_pairs():
    pairs = []
    path = os.path.join(ROOT, "bench", "references.txt")
    if not os.path.exists(path):
        return pairs
    with open(path) as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = line.split()
            if len(fields) not in (2, 3):
                continue
            pattern = re.escape(fields[0]).replace(r"\{size\}", r"(?P<size>\d+)").replace(r"\*", ".*")
            size = int(fields[2][5:]) if len(fields) == 3 and fields[2].startswith("size=") else None
            pairs.append((re.compile(pattern + "$"), fields[1], size))
    return pairs


def find(all_runs, program, ref):
    if ":" in ref:
        program, ref = ref.split(":", 1)
    ref = short_name(ref)
    if program in all_runs and ref in all_runs[program]:
        return program, all_runs[program][ref]
    for other, runs in all_runs.items():
        if ref in runs:
            return other, runs[ref]
    return None, None


def phase_order(key):
    m = re.match(r"([0-9]+)_", key)
    return (int(m.group(1)) if m else 1 << 30, key)


def fmt_ms(ms):
    if ms is None:
        return "—"
    if ms >= 1000:
        return f"{ms / 1000:.2f} s"
    if ms >= 1:
        return f"{ms:.3g} ms" if ms < 100 else f"{ms:.0f} ms"
    return f"{ms * 1000:.3g} µs"


def table(all_runs, failed):
    pairs = read_pairs()
    rows, used = [], set()
    for program, runs in all_runs.items():
        for name, r in runs.items():
            if "error" in r:
                continue
            ref_name, size = None, None
            key = f"{program}:{name}"
            for pattern, target, fixed_size in pairs:
                hit = pattern.match(key)
                if hit:
                    ref_name = target.replace("{size}", hit.groupdict().get("size") or "")
                    size = fixed_size
                    break
            m = re.search(r"(?:^|\s)ref=(\S+)", r["label"])
            if m:
                ref_name = m.group(1)
            r["size"] = size if size is not None else size_of(name, r["counters"])
            ref_program, ref = find(all_runs, program, ref_name) if ref_name else (None, None)
            if ref is not None and "error" not in ref:
                used.add((ref_program, ref["name"]))
            else:
                ref = None
            rows.append((program, name, r, ref_program, ref))
    lines = [("workload", "size", "figure", "reference", "ratio")]
    for program, name, r, ref_program, ref in rows:
        if (program, name) in used or name.startswith("BM_Ref"):
            continue
        size = r["size"]
        workload = f"{program}: {name.split('/')[0]}"
        if ref is not None:
            ref_text = f"{fmt_ms(ref['ms'])} ({ref_program}: {ref['name']})"
            ratio = f"{r['ms'] / ref['ms']:.2f}×" if ref["ms"] > 0 else "—"
        else:
            ref_text, ratio = "—", "—"
        lines.append((workload, f"{size:,}" if size else "", fmt_ms(r["ms"]), ref_text, ratio))
        phases = sorted((k for k in r["counters"] if k.endswith("_ms")), key=phase_order)
        for key in phases:
            lines.append((f"    phase {re.sub(r'^[0-9]+_', '', key[:-3])}", "", fmt_ms(r["counters"][key]), "", ""))
        if phases:
            lines.append(("    sum of the phases", "", fmt_ms(sum(r["counters"][k] for k in phases)), "", ""))
    for program, runs in all_runs.items():
        for name, r in runs.items():
            if "error" in r:
                lines.append((f"{program}: {name}", "", "failed", r["error"], ""))
    for program, status in failed:
        lines.append((program, "", "failed", f"exit status {status}", ""))
    widths = [max(len(row[i]) for row in lines) for i in range(5)]
    out = []
    for i, row in enumerate(lines):
        out.append("| " + " | ".join(cell.ljust(widths[c]) for c, cell in enumerate(row)) + " |")
        if i == 0:
            out.append("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    return "\n".join(out)


def main():
    if len(sys.argv) != 3:
        sys.stderr.write(__doc__)
        return 2
    build, out_dir = sys.argv[1], sys.argv[2]
    os.makedirs(out_dir, exist_ok=True)
    extra = shlex.split(os.environ.get("BENCH_ARGS", ""))
    all_runs, failed = {}, []
    for program in programs(build):
        name, out, status = run(program, out_dir, extra)
        runs = load_runs(name, out) if os.path.exists(out) else {}
        if runs:
            all_runs[name] = runs
        if status != 0 and not (not runs and "Failed to match any benchmarks" in open(os.path.join(out_dir, name + ".log")).read()):
            failed.append((name, status))
    print(table(all_runs, failed))
    return 0


if __name__ == "__main__":
    sys.exit(main())
