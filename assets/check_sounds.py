#!/usr/bin/python3
"""Verifies the starter board in assets/starter/ against sounds.py.

    /usr/bin/python3 assets/check_sounds.py [--dir DIR] [--rerender]

Decodes every committed MP3 with libsndfile (the library the board plays
them with) and checks that:

* mp3/ holds exactly the twenty sounds, and data/路径.ini, data/标题.ini
  and data/pf.ini bind them to slots 1-20 with the default skin;
* each decodes to 44.1 kHz stereo, lasts 0.3-6 s, peaks below -1 dBFS and
  sits within 0.5 LU of the target loudness (all within 1 LU of each other);
* each is what sounds.py makes now: the script renders it afresh and its
  spectrogram (semitone bands, 46 ms frames) must match the decoded file's
  within 1.2 dB on average, with no band off by more than 6 dB in more than
  2 % of the cells that matter.  Bytes or sample hashes would break with
  another lame or numpy; this catches any change of notes, timing, timbre
  or level but not the coder's noise.

--rerender also encodes the fresh render with the installed lame and
requires byte-identical files (true with Debian 12's numpy and lame).

Prints one line per problem and exits 1 if there were any.
"""

import argparse
import ctypes
import ctypes.util
import os
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import sounds  # noqa: E402

SIZE_BUDGET = 600 * 1024
PEAK_LIMIT_DB = -1.0
LOUDNESS_TOLERANCE = 0.5
LOUDNESS_SPREAD = 1.0
MEAN_DB_TOLERANCE = 1.2
CELL_DB_TOLERANCE = 6.0
CELL_SHARE_TOLERANCE = 0.02
ENCODER_DELAY_LIMIT = 4096  # frames of silence the coder may put in front


class _SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


_SFM_READ = 0x10
_sndfile = ctypes.CDLL(ctypes.util.find_library("sndfile") or "libsndfile.so.1")
_sndfile.sf_open.restype = ctypes.c_void_p
_sndfile.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_SfInfo)]
_sndfile.sf_readf_float.restype = ctypes.c_int64
_sndfile.sf_readf_float.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_float), ctypes.c_int64]
_sndfile.sf_close.argtypes = [ctypes.c_void_p]


def decode(path):
    """(sample rate, channels, samples as a channels x frames array), or None."""
    info = _SfInfo()
    handle = _sndfile.sf_open(path.encode("utf-8"), _SFM_READ, ctypes.byref(info))
    if not handle:
        return None
    pieces = []
    block = np.zeros(4096 * info.channels, dtype=np.float32)
    pointer = block.ctypes.data_as(ctypes.POINTER(ctypes.c_float))
    while True:
        got = _sndfile.sf_readf_float(handle, pointer, 4096)
        if got <= 0:
            break
        pieces.append(block[: got * info.channels].copy())
    _sndfile.sf_close(handle)
    samples = np.concatenate(pieces) if pieces else np.zeros(0, dtype=np.float32)
    return info.samplerate, info.channels, samples.reshape(-1, info.channels).T.astype(float)


def align(decoded, reference):
    """Decoded samples from the frame where they line up with the reference:
    MP3 coders put a delay of their own in front."""
    mono = decoded.sum(axis=0)[: reference.shape[-1] + ENCODER_DELAY_LIMIT]
    ref = reference.sum(axis=0)
    size = 1 << int(np.ceil(np.log2(mono.size + ref.size)))
    correlation = np.fft.irfft(np.fft.rfft(mono, size) * np.conj(np.fft.rfft(ref, size)), size)
    lag = int(np.argmax(correlation[:ENCODER_DELAY_LIMIT]))
    return decoded[:, lag:], lag


_BANDS = 440.0 * 2.0 ** ((np.arange(-36, 44) - 0.5) / 12.0)  # semitone edges, about 55 Hz to 14 kHz


def band_spectrogram(x):
    """Energy in dB per semitone band and 2048-sample frame (hop 1024)."""
    mono = x.sum(axis=0)
    size, hop = 2048, 1024
    count = max(1, 1 + (mono.size - size) // hop)
    mono = np.pad(mono, (0, max(0, size + hop * (count - 1) - mono.size)))
    index = np.arange(size)[None, :] + hop * np.arange(count)[:, None]
    power = np.abs(np.fft.rfft(mono[index] * np.hanning(size), axis=1)) ** 2
    freqs = np.fft.rfftfreq(size, 1.0 / sounds.SR)
    which = np.digitize(freqs, _BANDS) - 1
    bands = np.zeros((count, _BANDS.size - 1))
    for b in range(_BANDS.size - 1):
        bands[:, b] = power[:, which == b].sum(axis=1)
    return 10 * np.log10(bands + 1e-12)


def compare(decoded, reference):
    """(mean |dB difference|, share of cells off by more than the limit)
    over the cells within 40 dB of the reference's loudest."""
    ours = band_spectrogram(reference)
    theirs = band_spectrogram(decoded[:, : reference.shape[-1]])
    count = min(ours.shape[0], theirs.shape[0])
    ours, theirs = ours[:count], theirs[:count]
    matters = ours > ours.max() - 40
    difference = np.abs(ours - theirs)[matters]
    return float(difference.mean()), float(np.mean(difference > CELL_DB_TOLERANCE))


def read_ini(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except OSError:
        return None


def expected_ini(values):
    return "[配置]\n" + "".join(f"{key}={value}\n" for key, value in values)


def check(folder, problems):
    titles = [title for title, _, _ in sounds.SOUNDS]
    wanted = {f"{t}.mp3" for t in titles}
    present = set(os.listdir(os.path.join(folder, "mp3"))) if os.path.isdir(os.path.join(folder, "mp3")) else set()
    for name in sorted(wanted - present):
        problems.append(f"mp3/{name}: missing")
    for name in sorted(present - wanted):
        problems.append(f"mp3/{name}: not made by sounds.py")
    for name, values in (("路径.ini", [(i + 1, f"{t}.mp3") for i, t in enumerate(titles)]),
                         ("标题.ini", [(i + 1, t) for i, t in enumerate(titles)]), ("pf.ini", [(1, "底图")])):
        if read_ini(os.path.join(folder, "data", name)) != expected_ini(values):
            problems.append(f"data/{name}: not what sounds.py writes")

    total = 0
    levels = {}
    for title, make, seed in sounds.SOUNDS:
        path = os.path.join(folder, "mp3", f"{title}.mp3")
        if not os.path.isfile(path):
            continue
        total += os.path.getsize(path)
        with open(path, "rb") as f:
            head = f.read(3)
        if head != b"ID3" and not (head[0] == 0xFF and head[1] & 0xE0 == 0xE0):
            problems.append(f"{title}: not an MP3 file")
        result = decode(path)
        if result is None:
            problems.append(f"{title}: libsndfile cannot decode it")
            continue
        rate, channels, decoded = result
        if (rate, channels) != (sounds.SR, 2):
            problems.append(f"{title}: {rate} Hz, {channels} channels, not {sounds.SR} Hz stereo")
            continue
        reference = sounds.render(make, seed)
        decoded, lag = align(decoded, reference)
        seconds = decoded.shape[-1] / rate
        if not 0.3 <= seconds <= 6.0:
            problems.append(f"{title}: lasts {seconds:.2f} s, outside 0.3-6 s")
        if abs(decoded.shape[-1] - reference.shape[-1]) > 2304:
            problems.append(f"{title}: {decoded.shape[-1]} frames against {reference.shape[-1]} rendered")
        peak = 20 * np.log10(max(np.max(np.abs(decoded)), 1e-9))
        if peak >= PEAK_LIMIT_DB:
            problems.append(f"{title}: peaks at {peak:.2f} dBFS")
        levels[title] = sounds.loudness(decoded)
        if abs(levels[title] - sounds.TARGET_LUFS) > LOUDNESS_TOLERANCE:
            problems.append(f"{title}: {levels[title]:.2f} LUFS, target {sounds.TARGET_LUFS}")
        mean, share = compare(decoded, reference)
        if mean > MEAN_DB_TOLERANCE or share > CELL_SHARE_TOLERANCE:
            problems.append(f"{title}: differs from a fresh render (mean {mean:.2f} dB, "
                            f"{100 * share:.1f} % of cells off by more than {CELL_DB_TOLERANCE} dB)")
        print(f"{title}: {seconds:.2f} s, peak {peak:.2f} dBFS, {levels[title]:.2f} LUFS, "
              f"delay {lag} frames, {os.path.getsize(path) / 1024:.1f} KB, "
              f"render difference {mean:.2f} dB / {100 * share:.1f} %")
    if levels and max(levels.values()) - min(levels.values()) > LOUDNESS_SPREAD:
        problems.append(f"loudness spread {max(levels.values()) - min(levels.values()):.2f} LU")
    if total > SIZE_BUDGET:
        problems.append(f"mp3/ holds {total} bytes, over {SIZE_BUDGET}")
    print(f"{len(levels)} sounds, {total / 1024:.0f} KB")


def check_rerender(folder, problems):
    with tempfile.TemporaryDirectory() as scratch:
        sounds.render_all(scratch, quiet=True)
        for sub in ("mp3", "data"):
            for name in sorted(os.listdir(os.path.join(scratch, sub))):
                fresh = os.path.join(scratch, sub, name)
                committed = os.path.join(folder, sub, name)
                if not os.path.isfile(committed):
                    continue
                with open(fresh, "rb") as a, open(committed, "rb") as b:
                    if a.read() != b.read():
                        problems.append(f"{sub}/{name}: a re-render gives other bytes")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dir", default=sounds.OUT)
    parser.add_argument("--rerender", action="store_true")
    args = parser.parse_args()
    problems = []
    check(args.dir, problems)
    if args.rerender:
        check_rerender(args.dir, problems)
    for problem in problems:
        print(f"PROBLEM: {problem}")
    print("starter board: " + ("OK" if not problems else f"{len(problems)} problem(s)"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
