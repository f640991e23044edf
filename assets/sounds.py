#!/usr/bin/python3
"""Synthesises the starter board: twenty short sound effects for page 1.

Run with Debian's interpreter (python3-numpy) and encoder (lame):

    /usr/bin/python3 assets/sounds.py            # writes assets/starter/
    /usr/bin/python3 assets/sounds.py --out DIR  # writes DIR/mp3/ and DIR/data/

Every sound is made from oscillators, noise and synthetic room responses; no
recordings are used.  Each is brought to the same integrated loudness
(ITU-R BS.1770-4, measured here) with its true peak kept below -2 dBFS, so
that after MP3 coding the sample peaks stay below -1 dBFS, then encoded by
lame with fixed settings.  The slot files (data/路径.ini, data/标题.ini) and
the default skin (data/pf.ini) are written beside the sounds.

Rendering is deterministic: every sound draws its noise from a generator of
its own with a fixed seed, and lame is given fixed options and no dates, so
the same numpy and lame give byte-identical files.  check_sounds.py compares
the committed files with a fresh render within a tolerance that allows for
other versions of either.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import wave

import numpy as np

SR = 44100
TARGET_LUFS = -16.0
TRUE_PEAK_CEILING_DB = -2.0
LAME_OPTIONS = ["--quiet", "--noreplaygain", "-q", "2", "-V", "6", "--lowpass", "15000", "--resample", "44.1", "-m", "j",
                "--id3v2-only", "--id3v2-utf16"]

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "starter")

# --------------------------------------------------------------------------
# building blocks
# --------------------------------------------------------------------------


def hz(note):
    """Frequency of a MIDI note number (69 = A4 = 440 Hz)."""
    return 440.0 * 2.0 ** ((note - 69) / 12.0)


def frames(seconds):
    return int(round(seconds * SR))


def timeline(seconds):
    return np.arange(frames(seconds)) / SR


def raised_cosine(n):
    """n samples rising from 0 to 1 without a corner at either end."""
    if n <= 0:
        return np.ones(0)
    return 0.5 - 0.5 * np.cos(np.pi * (np.arange(n) + 0.5) / n)


def fades(x, fade_in=0.002, fade_out=0.02):
    """x with smooth fades at both ends, so no edge clicks."""
    x = np.array(x, dtype=float)
    n_in = min(frames(fade_in), x.shape[-1])
    n_out = min(frames(fade_out), x.shape[-1])
    x[..., :n_in] *= raised_cosine(n_in)
    x[..., x.shape[-1] - n_out:] *= raised_cosine(n_out)[::-1]
    return x


def envelope(t, attack, decay, sustain=0.0, hold=0.0, release=0.05):
    """An attack-decay-sustain envelope with a raised-cosine attack; the note
    is held for `hold` seconds after the attack, then released."""
    attack = max(attack, 1e-4)
    rise = np.clip(t / attack, 0.0, 1.0)
    env = 0.5 - 0.5 * np.cos(np.pi * rise)
    after = np.maximum(t - attack, 0.0)
    body = sustain + (1.0 - sustain) * np.exp(-after / max(decay, 1e-4))
    env = np.where(t < attack, env, body)
    if hold > 0:
        past = np.maximum(t - attack - hold, 0.0)
        tail = np.where(past > 0, 0.5 + 0.5 * np.cos(np.pi * np.clip(past / release, 0.0, 1.0)), 1.0)
        env = env * tail
    return env


def ring_out(t, fraction=0.4):
    """1, then over the last `fraction` of t a raised-cosine fall to 0: a
    ringing sound dies away inside its buffer instead of being cut off."""
    start = t[-1] * (1 - fraction)
    u = np.clip((t - start) / max(t[-1] - start, 1e-9), 0, 1)
    return 0.5 + 0.5 * np.cos(np.pi * u)


def phase_of(freq):
    """Running phase (radians) of a frequency given per sample."""
    return 2.0 * np.pi * np.cumsum(freq) / SR


def partials(t, f0, spec, detune_hz=0.0, rng=None):
    """A struck tone: `spec` lists (ratio, amplitude, decay seconds); each
    partial rings at f0 * ratio with its own exponential decay.  Partials
    high up are softened, as a real bar or bell's are by its material."""
    y = np.zeros_like(t)
    for i, (ratio, amp, decay) in enumerate(spec):
        f = f0 * ratio
        if f >= SR * 0.45:
            continue
        start = 0.0 if rng is None else rng.uniform(0, 2 * np.pi)
        wobble = detune_hz * (1 if i % 2 else -1)
        amp = amp * lowpass(f, 7000, 1)
        y += amp * np.exp(-t / decay) * np.sin(2 * np.pi * (f + wobble) * t + start)
    return y * ring_out(t)


def harmonic_wave(phase, f_max, weights):
    """Sum of harmonics k = 1.. of a running phase with weight weights(k),
    stopping below 16 kHz at the highest frequency reached (no aliasing)."""
    y = np.zeros_like(phase)
    k = 1
    while k * f_max < 16000:
        w = weights(k)
        if np.ndim(w) or w != 0:
            y += w * np.sin(k * phase)
        k += 1
    return y


def pan(x, position):
    """Mono to stereo at `position` (-1 left .. 1 right, scalar or per
    sample), constant power."""
    angle = (np.asarray(position) + 1.0) * np.pi / 4.0
    return np.vstack([x * np.cos(angle), x * np.sin(angle)])


def mix_into(buffer, x, at):
    """Adds x (stereo) into buffer from `at` seconds, growing nothing."""
    start = frames(at)
    end = min(buffer.shape[-1], start + x.shape[-1])
    buffer[:, start:end] += x[:, : end - start]


def spectral_filter(x, gain):
    """x filtered by the zero-phase response gain(f) (f in Hz), by FFT."""
    n = x.shape[-1]
    size = 1 << int(np.ceil(np.log2(n + 2048)))
    spectrum = np.fft.rfft(x, size)
    f = np.fft.rfftfreq(size, 1.0 / SR)
    return np.fft.irfft(spectrum * gain(f), size)[..., :n]


def bandpass(f, centre, q):
    """Magnitude of a resonant band-pass (second order) at frequency f."""
    ratio = np.maximum(f, 1.0) / centre
    return 1.0 / np.sqrt(1.0 + q * q * (ratio - 1.0 / ratio) ** 2)


def lowpass(f, corner, order=2):
    return 1.0 / np.sqrt(1.0 + (f / corner) ** (2 * order))


def highpass(f, corner, order=2):
    ratio = np.maximum(f, 1e-3) / corner
    return 1.0 / np.sqrt(1.0 + ratio ** (-2 * order))


def stft_shape(x, gain, size=1024, hop=256):
    """x (1-D) passed through a filter that changes over time:
    gain(f, t) gives the magnitude for bin frequencies f (Hz, a row) at frame
    times t (seconds, a column).  Hann windows, overlap-add."""
    window = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(size) / size)
    padded = np.concatenate([np.zeros(size), x, np.zeros(size)])
    count = 1 + (padded.size - size) // hop
    index = np.arange(size)[None, :] + hop * np.arange(count)[:, None]
    spectra = np.fft.rfft(padded[index] * window, axis=1)
    times = ((np.arange(count) * hop + size / 2 - size) / SR)[:, None]
    freqs = np.fft.rfftfreq(size, 1.0 / SR)[None, :]
    shaped = np.fft.irfft(spectra * gain(freqs, times), size, axis=1) * window
    out = np.zeros(padded.size)
    norm = np.zeros(padded.size)
    for i in range(count):
        out[i * hop: i * hop + size] += shaped[i]
        norm[i * hop: i * hop + size] += window ** 2
    out /= np.maximum(norm, 1e-9)
    return out[size: size + x.size]


def room(rng, seconds, brightness=5000.0, predelay=0.012, width=0.7):
    """A stereo impulse response: decorrelated noise decaying to -60 dB in
    `seconds` (less at high frequencies), after a few early reflections."""
    n = frames(seconds * 1.1 + predelay)
    noise = rng.standard_normal((2, n))
    noise[1] = width * noise[1] + (1 - width) * noise[0]

    def decay(f, t):
        rt = seconds / (1.0 + (f / brightness) ** 1.5)
        rt = np.maximum(rt, 0.08) * (1.0 - 0.4 * np.exp(-f / 120.0))
        gate = np.clip((t - predelay) / 0.004, 0.0, 1.0)
        return gate * np.exp(-6.9 * np.maximum(t - predelay, 0.0) / rt)

    ir = np.vstack([stft_shape(noise[c], decay, 512, 128) for c in range(2)])
    for delay, gain in ((0.0031, 0.5), (0.0057, 0.35), (0.0089, 0.28)):
        for c, shift in ((0, 0.0), (1, 0.0013)):
            ir[c, frames(predelay + delay + shift)] += gain * np.sqrt(np.sum(ir[c] ** 2) / n) * 60
    ir /= np.sqrt(np.sum(ir ** 2) / 2)
    return ir


def reverb(x, ir, wet):
    """x (stereo) in a room: the dry signal plus `wet` of the reverberated one."""
    n = x.shape[-1] + ir.shape[-1]
    size = 1 << int(np.ceil(np.log2(n)))
    spectrum = np.fft.rfft(x, size)
    left = np.fft.irfft(spectrum[0] * np.fft.rfft(ir[0], size), size)[:n]
    right = np.fft.irfft(spectrum[1] * np.fft.rfft(ir[1], size), size)[:n]
    out = np.vstack([left, right]) * wet
    out[:, : x.shape[-1]] += x
    return out


def finish(x, floor_db=-60.0, fade=0.25):
    """Cuts x where it stays below `floor_db` of its peak, fading the last
    `fade` seconds to zero so the end is silent and click-free; the first
    millisecond fades in, so a filter's ringing before time 0 cannot click."""
    level = np.max(np.abs(x), axis=0)
    loud = np.nonzero(level > np.max(level) * 10 ** (floor_db / 20))[0]
    end = min(x.shape[-1], loud[-1] + 1 + frames(0.01))
    x = x[:, :end].copy()
    return fades(x, 0.001, min(fade, end / SR / 3))


# --------------------------------------------------------------------------
# instruments
# --------------------------------------------------------------------------


def mallet(f0, seconds, rng, decay=0.9, bright=1.0):
    """A tuned bar struck by a soft mallet (vibraphone-like: partials 1:4:10)."""
    t = timeline(seconds)
    spec = [(1.0, 1.0, decay), (2.0, 0.06 * bright, decay * 0.5), (4.0, 0.32 * bright, decay * 0.22),
            (10.0, 0.10 * bright, decay * 0.06)]
    y = partials(t, f0, spec, rng=rng)
    strike = spectral_filter(rng.standard_normal(t.size) * np.exp(-t / 0.002), lambda f: lowpass(f, 6000) * 0.1)
    return fades(y + strike, 0.0015, 0.01)


def brass(t, freq, env, bright=1.0, breath=0.0, rng=None):
    """A brass-like voice: harmonics whose upper members grow with loudness,
    as a horn gets brighter when blown harder."""
    phase = phase_of(freq)
    f_max = float(np.max(freq))
    y = np.zeros_like(t)
    k = 1
    while k * f_max < 15000:
        # weight ~ env^(1 + 0.25(k-1)) / k^0.9: a dark tone when soft
        y += np.power(env, 1.0 + 0.28 * (k - 1) / bright) / k ** 0.9 * np.sin(k * phase)
        k += 1
    if breath and rng is not None:
        y += breath * env * spectral_filter(rng.standard_normal(t.size), lambda f: bandpass(f, 2200, 1.2))
    return y


def epiano(f0, seconds, velocity=1.0):
    """An electric-piano tone by FM: a tine (1:1) with a short bright attack
    and a faint bell partial."""
    t = timeline(seconds)
    index = 1.6 * velocity * np.exp(-t / 0.18) + 0.35
    carrier = np.sin(2 * np.pi * f0 * t + index * np.sin(2 * np.pi * f0 * t))
    bell = 0.12 * velocity * np.exp(-t / 0.09) * np.sin(2 * np.pi * f0 * 7.0 * t)
    env = envelope(t, 0.002, 1.6, 0.0) * ring_out(t, 0.3)
    return fades((carrier + bell) * env, 0.0015, 0.05)


def noise_burst(rng, seconds, decay, gain):
    """A burst of filtered noise with an instant attack and exponential decay."""
    t = timeline(seconds)
    burst = rng.standard_normal(t.size) * np.exp(-t / decay) * ring_out(t, 0.5)
    return fades(spectral_filter(burst, gain), 0.0005, 0.003)


def snare(rng, velocity=1.0, bright=1.0, ring=0.05):
    t = timeline(ring * 6)
    body = (np.sin(2 * np.pi * 185 * t) * 0.8 + np.sin(2 * np.pi * 330 * t) * 0.4) * np.exp(-t / 0.04)
    body *= ring_out(t, 0.5)
    wires = noise_burst(rng, ring * 6, ring, lambda f: highpass(f, 1500) * lowpass(f, 9000 * bright, 1))
    return fades(velocity * (0.6 * body + 0.9 * wires), 0.0005, 0.01)


def kick(seconds=0.6):
    t = timeline(seconds)
    freq = 48 + 110 * np.exp(-t / 0.035)
    return fades(np.sin(phase_of(freq)) * np.exp(-t / 0.22) * ring_out(t, 0.5), 0.001, 0.05)


def cymbal(rng, seconds, decay):
    """A crash: metallic inharmonic partials over bright noise."""
    t = timeline(seconds)
    ratios = [1.0, 1.483, 1.932, 2.546, 2.630, 3.897, 4.171, 5.291, 6.013, 6.810]
    metal = sum(np.sin(2 * np.pi * 420 * r * t + rng.uniform(0, 6.28)) * rng.uniform(0.4, 1.0) for r in ratios)
    metal = np.sign(metal) * np.abs(metal) ** 0.7  # a little clash between partials
    noise = rng.standard_normal(t.size)
    y = spectral_filter(0.15 * metal + noise, lambda f: highpass(f, 3500, 2) * lowpass(f, 14000, 1))
    env = envelope(t, 0.002, decay, 0.0) * (0.7 + 0.3 * np.exp(-t / 0.05)) * ring_out(t, 0.5)
    return fades(y * env, 0.001, 0.1)


# --------------------------------------------------------------------------
# the twenty sounds
# --------------------------------------------------------------------------


def ding(rng):
    """叮: a bright desk-bell 'ding' with a shimmering tail."""
    t = timeline(2.6)
    f0 = hz(76)  # E6
    spec = [(1.0, 1.0, 0.8), (2.0, 0.18, 0.5), (2.76, 0.42, 0.3), (5.40, 0.22, 0.14), (8.93, 0.10, 0.06)]
    y = partials(t, f0, spec, detune_hz=0.7, rng=rng)
    y += 0.35 * np.exp(-t / 0.8) * np.sin(2 * np.pi * (f0 * 1.0023) * t + 1.0) * ring_out(t)  # beating twin
    strike = spectral_filter(rng.standard_normal(t.size) * np.exp(-t / 0.0015), lambda f: highpass(f, 2000))
    x = pan(fades(y + 0.15 * strike, 0.001, 0.05), 0.0)
    x = reverb(x, room(rng, 1.2, 6000), 0.12)
    return finish(x)


def correct(rng):
    """正确: two bright mallet notes rising a fourth, D6 then G6, with an
    octave on top of the second."""
    x = np.zeros((2, frames(2.0)))
    mix_into(x, pan(mallet(hz(86), 1.6, rng, decay=0.5), -0.15) * 0.8, 0.0)
    second = mallet(hz(91), 1.8, rng, decay=0.8) + 0.35 * mallet(hz(103), 1.8, rng, decay=0.5, bright=0.6)
    mix_into(x, pan(second, 0.15), 0.13)
    x = reverb(x, room(rng, 1.0, 6000), 0.15)
    return finish(x)


def wrong(rng):
    """错误: a two-blast game-show buzzer, two low detuned saws a semitone
    and a bit apart."""
    x = np.zeros((2, frames(0.95)))
    for start, length in ((0.0, 0.26), (0.33, 0.42)):
        t = timeline(length)
        env = envelope(t, 0.008, 10.0, 1.0, hold=length - 0.04, release=0.03)
        tone = np.zeros_like(t)
        for f, level in ((hz(42), 1.0), (hz(43.3), 0.9), (hz(54), 0.35)):
            f_t = f * (1.0 - 0.015 * np.exp(-t / 0.03))
            tone += level * harmonic_wave(phase_of(np.full_like(t, 1.0) * f_t), f, lambda k: 1.0 / k)
        tone = spectral_filter(tone, lambda f: lowpass(f, 2500, 2) * (1 + 1.5 * bandpass(f, 900, 2)))
        mix_into(x, pan(tone * env, 0.0), start)
    x = reverb(x, room(rng, 0.5, 4000), 0.08)
    return finish(x)


def drum_roll(rng):
    """鼓声: a snare roll that swells for two seconds and lands on a crash
    with a bass drum."""
    x = np.zeros((2, frames(3.8)))
    roll = 1.8
    time = 0.0
    stroke = 0
    while time < roll:
        progress = time / roll
        velocity = (0.25 + 0.75 * progress ** 1.6) * rng.uniform(0.85, 1.0) * (1.0 if stroke % 2 else 0.9)
        mix_into(x, pan(snare(rng, velocity, 0.7 + 0.3 * progress, 0.045), rng.uniform(-0.1, 0.1)), time)
        time += 1.0 / (15.0 + 4.0 * progress) + rng.normal(0, 0.003)
        stroke += 1
    mix_into(x, pan(snare(rng, 1.1, 1.0, 0.1), 0.0), roll + 0.06)
    mix_into(x, pan(kick(0.8), 0.0) * 1.0, roll + 0.06)
    crash = cymbal(rng, 1.9, 0.6)
    mix_into(x, np.vstack([crash, np.roll(crash, 37)]) * 0.7, roll + 0.06)
    x = reverb(x, room(rng, 1.3, 5000), 0.18)
    return finish(x)


def brass_section(notes, seconds, rng, bright=1.0, vibrato=0.0):
    """A chord of brass voices; notes are (midi, level, pan).  Each voice is
    three players a few cents apart."""
    t = timeline(seconds)
    out = np.zeros((2, t.size))
    for note, level, position in notes:
        for player in range(3):
            cents = (player - 1) * 6 + rng.normal(0, 1.5)
            f = hz(note) * 2 ** (cents / 1200)
            scoop = 1.0 - 0.02 * np.exp(-t / 0.025)  # lips settle onto the note
            vib = 1.0 + vibrato * np.clip((t - 0.25) / 0.3, 0, 1) * np.sin(2 * np.pi * (5.2 + player * 0.3) * t)
            env = envelope(t, 0.03, 0.25, 0.75, hold=seconds - 0.1, release=0.08)
            voice = brass(t, f * scoop * vib, env, bright, breath=0.02, rng=rng)
            out += pan(voice * level / 3, position + (player - 1) * 0.2)
    return out


def entrance(rng):
    """登场: a fanfare: three quick pick-up chords on the dominant landing on
    a long tonic chord (C major)."""
    x = np.zeros((2, frames(3.4)))
    pickup = [(67, 1.0, 0.0), (62, 0.7, -0.35), (59, 0.6, 0.35), (43, 0.5, 0.0)]
    for i in range(3):
        mix_into(x, brass_section(pickup, 0.13, rng, bright=0.9), i * 0.15)
    final = [(72, 1.0, 0.0), (67, 0.75, -0.4), (64, 0.7, 0.4), (60, 0.6, -0.15), (48, 0.55, 0.1)]
    chord = brass_section(final, 1.35, rng, bright=1.1, vibrato=0.004)
    mix_into(x, chord, 0.45)
    mix_into(x, pan(cymbal(rng, 1.6, 0.5), 0.2) * 0.18, 0.45)
    x = reverb(x, room(rng, 1.6, 5000), 0.22)
    return finish(x)


def victory(rng):
    """胜利: a glockenspiel arpeggio up to the tonic with a held chord under
    it and sparkles that ring on (G major)."""
    x = np.zeros((2, frames(3.6)))
    arpeggio = [79, 83, 86, 91]
    for i, note in enumerate(arpeggio):
        mix_into(x, pan(mallet(hz(note), 1.2, rng, decay=0.45, bright=1.2), -0.4 + 0.27 * i) * 0.55, i * 0.09)
    chord = [(79, 0.9, 0.0), (74, 0.6, -0.4), (71, 0.6, 0.4), (67, 0.6, 0.0), (55, 0.5, 0.0)]
    mix_into(x, brass_section(chord, 1.25, rng, bright=1.0, vibrato=0.004) * 0.9, 0.36)
    for i, note in enumerate([91, 95, 98, 103, 98, 95]):
        mix_into(x, pan(mallet(hz(note), 1.0, rng, decay=0.3), rng.uniform(-0.7, 0.7)) * 0.18, 0.45 + 0.11 * i)
    mix_into(x, pan(cymbal(rng, 1.8, 0.6), -0.1) * 0.15, 0.36)
    x = reverb(x, room(rng, 1.6, 6000), 0.22)
    return finish(x)


def fail(rng):
    """失败: the sad trombone: three falling semitones and a long wobbling
    fourth note, each through a closing mute ('wah')."""
    notes = [(55, 0.4), (54, 0.4), (53, 0.4), (52, 1.3)]
    x = np.zeros((2, frames(3.2)))
    time = 0.0
    for i, (note, length) in enumerate(notes):
        t = timeline(length)
        last = i == len(notes) - 1
        vib = 1.0 + (0.022 * np.clip((t - 0.25) / 0.2, 0, 1) * np.sin(2 * np.pi * 5.5 * t) if last else 0.0)
        f = hz(note) * vib * (1.0 - 0.03 * np.exp(-t / 0.04))
        env = envelope(t, 0.04, 0.4, 0.7, hold=length - 0.1, release=0.09 if not last else 0.35)
        if last:
            env *= np.clip(1.25 - t / length, 0, 1) ** 0.5
        tone = brass(t, f, env, bright=1.2, breath=0.015, rng=rng)

        def mute(freq, when, length=length, last=last):
            # the mute opens over the first part of each note and closes after
            opening = np.clip(when / 0.12, 0, 1) * np.clip((length - when) / 0.25, 0.2, 1)
            corner = 350 + 1600 * opening
            if last:
                corner = corner * (1 + 0.35 * np.sin(2 * np.pi * 5.5 * when) * np.clip((when - 0.25) / 0.2, 0, 1))
            return lowpass(freq, corner, 2) * (1 + 1.2 * bandpass(freq, corner * 1.1, 3))

        tone = stft_shape(tone, mute)
        mix_into(x, pan(fades(tone, 0.002, 0.03), 0.0), time)
        time += length + 0.04
    x = reverb(x, room(rng, 1.1, 4000), 0.15)
    return finish(x)


def applause(rng):
    """掌声: a room of about thirty people clapping, swelling in and dying away."""
    seconds = 3.3
    x = np.zeros((2, frames(seconds + 0.3)))
    bank = []
    for i in range(48):
        centre = rng.uniform(700, 2600)
        bank.append(noise_burst(rng, 0.12, rng.uniform(0.008, 0.02),
                                lambda f, c=centre: bandpass(f, c, 1.6) + 0.25 * highpass(f, 3000, 1)))
    for person in range(32):
        rate = rng.uniform(3.6, 5.2)
        place = rng.uniform(-0.85, 0.85)
        start = rng.uniform(0.0, 0.35) * (1 + (person % 5) * 0.3)
        stop = seconds - rng.uniform(0.2, 1.2)
        level = rng.uniform(0.4, 1.0)
        time = start
        while time < stop:
            fade = min(1.0, (stop - time) / 0.8)
            clap = bank[rng.integers(len(bank))] * level * fade * rng.uniform(0.7, 1.0)
            mix_into(x, pan(clap, place), time)
            time += 1.0 / rate + rng.normal(0, 0.012)
    x = reverb(x, room(rng, 1.2, 5000), 0.25)
    return finish(fades(x, 0.02, 0.5))


def heartbeat(rng):
    """心跳: three beats of 'lub-dub' at 72 a minute, low and close.  The
    thumps are driven into a soft saturation, whose overtones let small
    speakers that cannot reproduce 60 Hz still carry the beat."""
    x = np.zeros((2, frames(2.8)))

    def thump(f0, decay, level):
        t = timeline(0.4)
        freq = f0 * (1 + 0.6 * np.exp(-t / 0.02))
        body = np.tanh(2.5 * np.sin(phase_of(freq))) / np.tanh(2.5)
        env = envelope(t, 0.008, decay, 0.0) * ring_out(t, 0.5)
        thud = spectral_filter(rng.standard_normal(t.size) * np.exp(-t / 0.02), lambda f: lowpass(f, 300, 2))
        return fades(level * (body * env + 0.4 * thud), 0.002, 0.05)

    for beat in range(3):
        at = beat * 0.83
        mix_into(x, pan(thump(58, 0.075, 1.0), 0.0), at)
        mix_into(x, pan(thump(70, 0.06, 0.7), 0.0), at + 0.25)
    x = spectral_filter(x, lambda f: lowpass(f, 700, 2) * (1 + 0.6 * bandpass(f, 120, 1)))
    x = reverb(x, room(rng, 0.4, 1500), 0.08)
    return finish(x)


def suspense(rng):
    """悬念: 'dun, dun, DUNNN': low strings and brass, a timpani under the
    last, long chord (D minor turning to a diminished sound)."""
    x = np.zeros((2, frames(4.2)))
    hits = [(0.0, 0.24, [(50, 1.0, 0.0), (38, 0.8, 0.0)]),
            (0.32, 0.24, [(53, 1.0, 0.0), (41, 0.8, 0.0)]),
            (0.7, 1.9, [(49, 1.0, 0.0), (37, 0.8, 0.0), (56, 0.45, -0.4), (52, 0.4, 0.4)])]
    for start, length, chord in hits:
        section = brass_section(chord, length, rng, bright=0.8, vibrato=0.003)
        if length > 1:
            t = timeline(length)
            section *= np.clip(1.15 - t / length, 0, 1) ** 0.7
        mix_into(x, section, start)
        t = timeline(1.8)
        timp = partials(t, hz(chord[-1][0] if length > 1 else chord[1][0]), [(1.0, 1.0, 0.5), (1.5, 0.5, 0.35),
                                                                           (1.98, 0.3, 0.25), (2.44, 0.2, 0.2)])
        hit = spectral_filter(rng.standard_normal(t.size) * np.exp(-t / 0.01), lambda f: lowpass(f, 800))
        mix_into(x, pan(fades(timp + 0.3 * hit, 0.002, 0.05), 0.0) * (0.8 if length > 1 else 0.5), start)
    x = reverb(x, room(rng, 2.0, 3500), 0.25)
    return finish(x)


def whoosh(rng):
    """嗖: air rushing past from left to right, its pitch rising and falling."""
    seconds = 0.7
    noise = rng.standard_normal(frames(seconds))
    peak_time = 0.3

    def sweep(f, t):
        centre = 300 + 2600 * np.exp(-((t - peak_time) / 0.17) ** 2)
        width = 0.9
        shape = np.exp(-0.5 * (np.log2(np.maximum(f, 20) / centre) / width) ** 2)
        level = np.exp(-((t - peak_time) / 0.15) ** 2) ** 0.8
        return shape * level

    y = stft_shape(noise, sweep)
    position = np.tanh((timeline(seconds) - peak_time) / 0.12) * 0.8
    x = pan(fades(y, 0.01, 0.05), position)
    x = reverb(x, room(rng, 0.6, 6000), 0.1)
    return finish(x)


def countdown(rng):
    """倒计时: three short beeps a second apart, then a long higher one."""
    x = np.zeros((2, frames(3.9)))

    def beep(f, length):
        t = timeline(length)
        tone = np.sin(2 * np.pi * f * t) + 0.25 * np.sin(4 * np.pi * f * t) + 0.08 * np.sin(6 * np.pi * f * t)
        return fades(tone * envelope(t, 0.005, 10.0, 1.0, hold=length - 0.03, release=0.025), 0.0, 0.0)

    for i in range(3):
        mix_into(x, pan(beep(hz(81), 0.16), 0.0), i * 1.0)
    mix_into(x, pan(beep(hz(93), 0.65), 0.0), 3.0)
    x = reverb(x, room(rng, 0.5, 6000), 0.1)
    return finish(x)


def crickets(rng):
    """蟋蟀: crickets chirping in an empty night: the awkward silence."""
    seconds = 3.4
    x = np.zeros((2, frames(seconds)))
    for carrier, period, place, level, offset in ((4400, 0.62, -0.5, 1.0, 0.0), (4750, 0.81, 0.55, 0.7, 0.3),
                                                  (4100, 1.05, 0.1, 0.45, 0.55)):
        time = offset
        while time < seconds - 0.35:
            pulses = 3 + rng.integers(2)
            t = timeline(0.03 * pulses + 0.02)
            gate = np.zeros_like(t)
            for p in range(pulses):
                gate += np.exp(-0.5 * ((t - 0.012 - 0.03 * p) / 0.0045) ** 2)
            f = carrier * (1 + 0.004 * np.sin(2 * np.pi * 33 * t))
            chirp = np.sin(phase_of(f)) * gate + 0.1 * np.sin(2 * phase_of(f)) * gate
            mix_into(x, pan(fades(chirp, 0.001, 0.005), place) * level, time)
            time += period * rng.uniform(0.95, 1.05)
    air = spectral_filter(rng.standard_normal((2, x.shape[-1])), lambda f: lowpass(f, 600, 1) * highpass(f, 60))
    x += 0.004 * air
    x = reverb(x, room(rng, 0.9, 7000), 0.15)
    return finish(fades(x, 0.002, 0.4))


def boing(rng):
    """弹簧: a cartoon spring: a twangy tone whose pitch wobbles and settles,
    its 'oi' a resonance sweeping up through the harmonics."""
    seconds = 1.0
    t = timeline(seconds)
    wobble = 0.3 * np.exp(-t / 0.22) * np.sin(2 * np.pi * 13 * t)
    freq = hz(53) * (1 + 0.3 * (1 - np.exp(-t / 0.12))) * (1 + wobble)
    tone = harmonic_wave(phase_of(freq), float(np.max(freq)), lambda k: 1.0 / k)
    env = envelope(t, 0.003, 0.45, 0.0) * ring_out(t, 0.4)

    def mouth(f, when):
        centre = 450 + 1400 * (1 - np.exp(-np.maximum(when, 0) / 0.12))
        return (0.12 + 2.0 * bandpass(f, centre, 5)) * lowpass(f, 4000, 2)

    y = stft_shape(tone * env, mouth)
    x = pan(fades(y, 0.001, 0.05), 0.0)
    x = reverb(x, room(rng, 0.5, 5000), 0.08)
    return finish(x)


def air_horn(rng):
    """喇叭: a stadium air horn: two short blasts and a long one, three
    reeds a little out of tune with each other."""
    x = np.zeros((2, frames(2.4)))
    for start, length in ((0.0, 0.16), (0.22, 0.16), (0.44, 1.0)):
        t = timeline(length)
        env = envelope(t, 0.012, 10.0, 1.0, hold=length - 0.05, release=0.04)
        blast = np.zeros_like(t)
        for f, level in ((466, 1.0), (474, 0.8), (588, 0.55)):
            freq = f * (1 - 0.04 * np.exp(-t / 0.03)) * (1 + 0.002 * rng.standard_normal() * np.sin(2 * np.pi * 7 * t))
            blast += level * harmonic_wave(phase_of(freq), f, lambda k: 1.0 / k ** 0.8)
        blast = spectral_filter(blast, lambda f: lowpass(f, 4500, 2) * (1 + 1.2 * bandpass(f, 1800, 1.5)))
        mix_into(x, pan(blast * env, 0.0), start)
    x = reverb(x, room(rng, 1.6, 4000), 0.25)
    return finish(x)


def coin(rng):
    """金币: a game coin: a short pulse-wave note and a fifth above that rings."""
    x = np.zeros((2, frames(0.9)))

    def pulse_note(f, length, decay):
        # a 25 % pulse whose upper harmonics die first, so the ring is round
        t = timeline(length)
        tone = harmonic_wave(2 * np.pi * f * t, f, lambda k: np.sin(np.pi * k * 0.25) / k * np.exp(-t * k / 0.6))
        return fades(tone * np.exp(-t / decay) * ring_out(t, 0.4), 0.001, 0.02)

    mix_into(x, pan(pulse_note(hz(81), 0.075, 1.0), 0.0) * 0.8, 0.0)
    mix_into(x, pan(pulse_note(hz(88), 0.8, 0.18), 0.0), 0.07)
    x = reverb(x, room(rng, 0.6, 7000), 0.1)
    return finish(x)


def knock(rng):
    """敲门: three knocks of a knuckle on a wooden door."""
    x = np.zeros((2, frames(1.05)))
    for i, at in enumerate((0.0, 0.2, 0.4)):
        t = timeline(0.25)
        modes = [(98, 1.0, 0.05), (176, 0.8, 0.035), (290, 0.55, 0.03), (440, 0.4, 0.02), (730, 0.3, 0.012),
                 (1150, 0.15, 0.008)]
        spread = rng.uniform(0.97, 1.03)
        body = sum(level * np.exp(-t / decay) * np.sin(2 * np.pi * f * spread * t) for f, level, decay in modes)
        click = spectral_filter(rng.standard_normal(t.size) * np.exp(-t / 0.0012), lambda f: bandpass(f, 1500, 0.8) * lowpass(f, 4000, 2))
        hit = fades(body + 0.8 * click, 0.0008, 0.03) * (1.0 if i < 2 else 1.1) * rng.uniform(0.9, 1.0)
        mix_into(x, pan(hit, 0.1), at)
    x = reverb(x, room(rng, 0.5, 3000), 0.15)
    return finish(x)


def bell(rng):
    """钟声: one strike of a large bronze bell, humming on for five seconds."""
    t = timeline(5.0)
    prime = hz(55)  # G3
    spec = [(0.5, 0.5, 3.5), (1.0, 0.8, 2.6), (1.19, 0.55, 1.8), (1.5, 0.35, 1.2), (2.0, 0.6, 1.4),
            (2.51, 0.3, 0.6), (2.66, 0.25, 0.5), (3.01, 0.22, 0.45), (4.0, 0.15, 0.3), (5.1, 0.08, 0.2),
            (6.3, 0.05, 0.12)]
    y = partials(t, prime, spec, detune_hz=0.35, rng=rng)
    y += 0.3 * partials(t, prime * 1.0015, spec[:3], rng=rng)  # the slow beat of a real casting
    strike = spectral_filter(rng.standard_normal(t.size) * np.exp(-t / 0.006), lambda f: bandpass(f, 1200, 0.7))
    env = 1 - np.exp(-t / 0.0015)
    x = pan(fades(y * env + 0.3 * strike, 0.0005, 0.8), 0.0)
    x[1] = 0.92 * x[1] + 0.08 * np.roll(x[1], 400)
    x = reverb(x, room(rng, 2.5, 3500), 0.2)
    return finish(x[:, : frames(5.2)], fade=0.6)


def alarm(rng):
    """警报: a whooping alert: three rising sweeps."""
    x = np.zeros((2, frames(2.3)))
    for i in range(3):
        length = 0.55
        t = timeline(length)
        freq = 480 * 2 ** (1.3 * (t / length) ** 0.8)
        tone = harmonic_wave(phase_of(freq), float(freq[-1]), lambda k: (1.0 / k) * (1 if k % 2 else 0.35))
        tone = spectral_filter(tone, lambda f: lowpass(f, 3500, 2))
        env = envelope(t, 0.02, 10.0, 1.0, hold=length - 0.08, release=0.06)
        mix_into(x, pan(tone * env, 0.0), i * 0.6)
    x = reverb(x, room(rng, 0.9, 5000), 0.15)
    return finish(x)


def closing(rng):
    """收尾: a closing cadence on electric piano: IV, V, then a long I with
    a bass note and a soft cymbal (C major)."""
    x = np.zeros((2, frames(3.2)))
    chords = [(0.0, 0.2, [53, 57, 60, 65], 0.8), (0.2, 0.2, [55, 59, 62, 67], 0.85),
              (0.42, 2.0, [48, 55, 60, 64, 67, 72], 1.0)]
    for start, length, notes, velocity in chords:
        for j, note in enumerate(notes):
            tone = epiano(hz(note), length + 0.15, velocity)
            if length < 1:
                tone = fades(tone, 0.0, 0.08)
            mix_into(x, pan(tone * 0.3, -0.5 + j / max(1, len(notes) - 1)), start + 0.008 * j)
    mix_into(x, pan(epiano(hz(36), 2.2, 1.0), 0.0) * 0.45, 0.42)
    mix_into(x, pan(cymbal(rng, 2.2, 1.0), 0.3) * 0.12, 0.42)
    x = reverb(x, room(rng, 1.5, 6000), 0.2)
    return finish(x)


# Slot order of page 1: the title is also the file's name, as slot
# assignment keeps it.  Seeds are fixed per sound so that changing one sound
# leaves the others as they were.
SOUNDS = [
    ("叮", ding, 1), ("正确", correct, 2), ("错误", wrong, 3), ("鼓声", drum_roll, 4),
    ("登场", entrance, 5), ("胜利", victory, 6), ("失败", fail, 7), ("掌声", applause, 8),
    ("心跳", heartbeat, 9), ("悬念", suspense, 10), ("嗖", whoosh, 11), ("倒计时", countdown, 12),
    ("蟋蟀", crickets, 13), ("弹簧", boing, 14), ("喇叭", air_horn, 15), ("金币", coin, 16),
    ("敲门", knock, 17), ("钟声", bell, 18), ("警报", alarm, 19), ("收尾", closing, 20),
]

# --------------------------------------------------------------------------
# loudness (ITU-R BS.1770-4) and levelling
# --------------------------------------------------------------------------


def _biquad_response(b, a, f):
    z = np.exp(-2j * np.pi * f / SR)
    return (b[0] + b[1] * z + b[2] * z * z) / (a[0] + a[1] * z + a[2] * z * z)


def k_weighting(f):
    """Complex response of the K-weighting pre-filter at SR: the high shelf
    and the high pass of BS.1770, designed for this sample rate from their
    analogue prototypes (at 48 kHz they give the published coefficients)."""
    f0, gain_db, q = 1681.974450955533, 3.999843853973347, 0.7071752369554196
    k = np.tan(np.pi * f0 / SR)
    vh = 10 ** (gain_db / 20)
    vb = vh ** 0.4996667741545416
    a0 = 1 + k / q + k * k
    shelf_b = [(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0]
    shelf_a = [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    f0, q = 38.13547087602444, 0.5003270373238773
    k = np.tan(np.pi * f0 / SR)
    a0 = 1 + k / q + k * k
    pass_b = [1.0, -2.0, 1.0]
    pass_a = [1.0, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0]
    return _biquad_response(shelf_b, shelf_a, f) * _biquad_response(pass_b, pass_a, f)


def loudness(x):
    """Integrated loudness (LUFS) of stereo x: K-weighted mean square over
    400 ms blocks every 100 ms, gated at -70 LUFS and 10 LU below the
    ungated mean.  The filter runs in the frequency domain over x padded
    with a second of silence, which holds its whole impulse response."""
    n = x.shape[-1]
    size = 1 << int(np.ceil(np.log2(n + SR)))
    weighted = np.fft.irfft(np.fft.rfft(x, size) * k_weighting(np.fft.rfftfreq(size, 1.0 / SR)), size)[:, :n]
    block, hop = frames(0.4), frames(0.1)
    if n < block:
        weighted = np.pad(weighted, ((0, 0), (0, block - n)))
        n = block
    power = np.cumsum(np.pad(np.sum(weighted ** 2, axis=0), (1, 0)))
    starts = np.arange(0, n - block + 1, hop)
    z = (power[starts + block] - power[starts]) / block
    level = -0.691 + 10 * np.log10(np.maximum(z, 1e-20))
    z = z[level > -70]
    if z.size == 0:
        return -70.0
    relative = -0.691 + 10 * np.log10(np.mean(z)) - 10
    z = z[-0.691 + 10 * np.log10(z) > relative]
    return float(-0.691 + 10 * np.log10(np.mean(z)))


def true_peak(x):
    """Peak of x after four-times oversampling, as a linear value."""
    n = x.shape[-1]
    spectrum = np.fft.rfft(x, n)
    up = np.fft.irfft(spectrum, 4 * n) * 4
    return float(np.max(np.abs(up)))


def _running_min(g, half):
    """Minimum of g over a window of 2 * half + 1 samples around each."""
    out = g.copy()
    span = 1
    while span <= half:
        step = min(span, half - span + 1)
        shifted = np.minimum(np.pad(out, (step, 0), constant_values=1)[:-step],
                             np.pad(out, (0, step), constant_values=1)[step:])
        out = np.minimum(out, shifted)
        span += step
    return out


def limit(x, ceiling):
    """A look-ahead peak limiter with a 3 ms window: the gain never lets a
    sample exceed `ceiling`, and moves smoothly (a windowed minimum, then a
    Hann average no wider than it)."""
    level = np.max(np.abs(x), axis=0)
    need = np.minimum(1.0, ceiling / np.maximum(level, 1e-12))
    half = frames(0.003)
    gain = _running_min(need, 2 * half)
    window = np.hanning(2 * half + 1)
    gain = np.convolve(gain, window / window.sum(), mode="same")
    return x * gain


def level(x):
    """x brought to TARGET_LUFS with its true peak at most
    TRUE_PEAK_CEILING_DB, limiting the peaks where the level needs it."""
    ceiling = 10 ** (TRUE_PEAK_CEILING_DB / 20)
    for _ in range(8):
        x = x * 10 ** ((TARGET_LUFS - loudness(x)) / 20)
        peak = true_peak(x)
        if peak <= ceiling and abs(loudness(x) - TARGET_LUFS) < 0.05:
            break
        x = limit(x, ceiling * 0.97 * np.max(np.abs(x)) / peak)
    return x


def render(make, seed):
    """The levelled stereo samples of one sound, as floats in [-1, 1].  The
    band above 15 kHz, which the MP3 coder drops, goes first, so that the
    level is measured on what the board will play."""
    rng = np.random.default_rng(seed)
    x = spectral_filter(make(rng), lambda f: lowpass(f, 15000, 8))
    return level(fades(x, 0.001, 0.005))


def to_pcm16(x):
    return np.clip(np.round(x * 32767), -32768, 32767).astype("<i2")


# --------------------------------------------------------------------------
# files
# --------------------------------------------------------------------------


def write_wav(path, x):
    with wave.open(path, "wb") as out:
        out.setnchannels(2)
        out.setsampwidth(2)
        out.setframerate(SR)
        out.writeframes(to_pcm16(x).T.tobytes())


def encode(wav, mp3, title):
    subprocess.run(["lame", *LAME_OPTIONS, "--tt", title, "--ta", "Tavrik", wav, mp3], check=True)


def write_ini(path, values):
    with open(path, "w", encoding="utf-8", newline="\n") as out:
        out.write("[配置]\n")
        for key, value in values:
            out.write(f"{key}={value}\n")


def render_all(out, only=None, quiet=False):
    """Writes out/mp3/<title>.mp3 for every sound (or only the one titled
    `only`) and the three files of out/data/."""
    os.makedirs(os.path.join(out, "mp3"), exist_ok=True)
    os.makedirs(os.path.join(out, "data"), exist_ok=True)
    with tempfile.TemporaryDirectory() as scratch:
        for title, make, seed in SOUNDS:
            if only and title != only:
                continue
            x = render(make, seed)
            wav = os.path.join(scratch, f"{seed}.wav")
            write_wav(wav, x)
            encode(wav, os.path.join(out, "mp3", f"{title}.mp3"), title)
            if not quiet:
                print(f"{title}: {x.shape[-1] / SR:.2f} s, {loudness(x):.2f} LUFS, "
                      f"true peak {20 * np.log10(true_peak(x)):.2f} dBFS")
    # A bare file name: the board moves it into its own mp3/ at every start.
    titles = [title for title, _, _ in SOUNDS]
    write_ini(os.path.join(out, "data", "路径.ini"), [(i + 1, f"{t}.mp3") for i, t in enumerate(titles)])
    write_ini(os.path.join(out, "data", "标题.ini"), [(i + 1, t) for i, t in enumerate(titles)])
    write_ini(os.path.join(out, "data", "pf.ini"), [(1, "底图")])


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", default=OUT, help="folder that receives mp3/ and data/")
    parser.add_argument("--only", help="render only the sound of this title (while trying one)")
    args = parser.parse_args()
    render_all(args.out, args.only)
    return 0


if __name__ == "__main__":
    sys.exit(main())
