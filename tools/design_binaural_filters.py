#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Designs Corvane Monitor's first-order binaural decoding filters and measures them.

The plug-in designs filters itself (monitor/hrtf/BinauralDesigner), for its built-in set
(tools/design-filters writes resources/binaural) and for any SOFA file a user chooses. This
program is the same design written independently, kept as its cross-check: the tests design
KEMAR with both and compare the filters and their measures.

Input: first-order B-format, ambiX (W Y Z X, SN3D). Output: two ears. Per rate, four FIR
filters for the left ear; the right ear's are the same with the Y filter negated (the HRTF
set is left/right mirror-symmetric). See docs/binaural-design.md for the method and figures.

    tools/design_binaural_filters.py --out DIR                  # writes one file per rate
    tools/design_binaural_filters.py --evaluate                 # Markdown table at 48 kHz

File format (little-endian): char[4] "CVBF", uint32 version (1), uint32 sample rate,
uint32 taps, uint32 channels (4: W Y Z X), uint32 latency in samples, then channels x taps
float32, the left ear's filters channel by channel. Right ear: the same, Y negated.
"""

import argparse
import os
import struct
import sys
from fractions import Fraction

import h5py
import numpy as np
from scipy.signal import resample_poly

SOFA_PATH = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa"
SET_RATE = 44100
RATES = (44100, 48000, 88200, 96000)
BASE_TAPS = 512  # at 44.1 and 48 kHz; doubled at 88.2 and 96 kHz


# ---------------------------------------------------------------------------------------------
# The HRTF set


def load_set(path=SOFA_PATH):
    with h5py.File(path, "r") as f:
        pos = np.asarray(f["SourcePosition"][:], dtype=np.float64)
        hrir = np.asarray(f["Data.IR"][:], dtype=np.float64)  # (directions, ears L/R, taps)
        fs = float(f["Data.SamplingRate"][0])
    assert fs == SET_RATE
    # The set's azimuth is positive to the left, like ambiX's Y.
    return pos[:, 0], pos[:, 1], hrir


def resample_set(hrir, rate):
    if rate == SET_RATE:
        return hrir.copy()
    r = Fraction(rate, SET_RATE)
    return resample_poly(hrir, r.numerator, r.denominator, axis=-1)


def taps_for(rate):
    return BASE_TAPS if rate <= 48000 else 2 * BASE_TAPS


def solid_angle_weights(el_deg):
    """Each direction's share of the solid angle of its elevation ring's band (10 degree rings;
    the grid stops at -40 degrees, so the weights cover -45..90 only)."""
    w = np.zeros_like(el_deg)
    for e in np.unique(el_deg):
        ring = el_deg == e
        lo, hi = np.radians(max(e - 5.0, -90.0)), np.radians(min(e + 5.0, 90.0))
        w[ring] = 2.0 * np.pi * (np.sin(hi) - np.sin(lo)) / ring.sum()
    return w / w.sum()


def encode(az_left_deg, el_deg):
    """ambiX SN3D gains (W Y Z X) of plane waves, azimuth positive to the left."""
    a, e = np.radians(az_left_deg), np.radians(el_deg)
    return np.stack([np.ones_like(a), np.sin(a) * np.cos(e), np.sin(e), np.cos(a) * np.cos(e)], axis=-1)


def mirror(gains):
    g = gains.copy()
    g[..., 1] *= -1.0
    return g


def decode(filters, gains):
    """Ear signals (directions, 2, taps) of plane waves with the given encoder gains."""
    left = gains @ filters
    right = mirror(gains) @ filters
    return np.stack([left, right], axis=1)


# ---------------------------------------------------------------------------------------------
# Frequency-domain helpers


def third_octave_centres(lo, hi):
    n = np.arange(-30, 14)
    c = 1000.0 * 2.0 ** (n / 3.0)
    return c[(c >= lo * 0.99) & (c <= hi * 1.01)]


def band_powers(spec_power, freqs, centres):
    """Sum of power per third-octave band: spec_power (..., bins)."""
    out = []
    for c in centres:
        sel = (freqs >= c * 2 ** (-1 / 6)) & (freqs < c * 2 ** (1 / 6))
        out.append(spec_power[..., sel].sum(axis=-1))
    return np.stack(out, axis=-1)


def smooth_fractional_octave(power, freqs, fraction=3.0):
    out = np.empty_like(power)
    for i, f in enumerate(freqs):
        f = max(f, freqs[1])
        sel = (freqs >= f * 2 ** (-0.5 / fraction)) & (freqs <= f * 2 ** (0.5 / fraction))
        out[..., i] = power[..., sel].mean(axis=-1)
    return out


def minimum_phase(magnitude, nfft):
    """Minimum-phase spectrum (rfft bins) with the given magnitude, by the real cepstrum."""
    logmag = np.log(np.maximum(magnitude, 1e-9))
    cep = np.fft.irfft(logmag, nfft)
    fold = np.zeros(nfft)
    fold[0] = cep[0]
    fold[1 : nfft // 2] = 2.0 * cep[1 : nfft // 2]
    fold[nfft // 2] = cep[nfft // 2]
    return np.exp(np.fft.rfft(fold))


def diffuse_power(responses, weights, nfft):
    spectra = np.fft.rfft(responses, nfft, axis=-1)
    return np.einsum("d,dek->k", weights, np.abs(spectra) ** 2) / 2.0


# ---------------------------------------------------------------------------------------------
# Design


class Design:
    """Parameters of the design; the defaults are the shipped ones."""

    def __init__(self, **kw):
        self.crossover = 1500.0  # Hz: least squares below, magnitude least squares above
        self.nfft = 2048  # design grid at 44.1/48 kHz (scaled with the rate)
        self.pre_delay_ms = 0.75  # room for the ringing before the main impulse (the latency)
        self.fade = 32  # half-Hann fade-out at the end of the filters, samples at 44.1/48 kHz
        self.relative = 1.0  # magnitude LS weights 1/|H|^p: relative errors, so the quiet ear counts
        self.diffuse_constraint = False  # covariance constraint above the crossover
        self.diffuse_eq = True  # equalise the decode's diffuse field to the set's own
        self.set_eq = True  # then equalise the set's diffuse field (flat from 125 Hz to 16 kHz)
        # (lo, hi, factor): the low band's target interaural phase, scaled up from 1 at lo to
        # factor at hi, offsets the ITD a first-order decode loses between 0.6 and 1.5 kHz
        self.ipd_stretch = (100.0, 600.0, 1.4)
        self.__dict__.update(kw)


def set_equaliser(hrir, weights, rate, nfft):
    """Minimum-phase inverse of the set's diffuse field, third-octave smooth, normalised to the
    100-500 Hz plateau, held below 125 Hz (512 taps cannot hold a longer bass lift) and above
    16 kHz (the set's loudspeaker gave little there)."""
    freqs = np.fft.rfftfreq(nfft, 1.0 / rate)
    df = smooth_fractional_octave(diffuse_power(hrir, weights, nfft), freqs)
    plateau = df[(freqs >= 100) & (freqs <= 500)].mean()
    gain = np.sqrt(plateau / df)
    gain = np.where(freqs < 125, gain[np.searchsorted(freqs, 125)], gain)
    gain = np.where(freqs > 16000, gain[np.searchsorted(freqs, 16000)], gain)
    return minimum_phase(gain, nfft)


def covariance_correction(target, decoded, weights):
    """2x2 mix M so that the decode's interaural covariance equals the target's, closest to
    identity (Vilkamo-style optimal mixing; targets/decoded: (directions, 2))."""
    r = target.conj().T @ (weights[:, None] * target)
    rh = decoded.conj().T @ (weights[:, None] * decoded)
    x = np.linalg.cholesky(r).conj().T
    xh = np.linalg.cholesky(rh + 1e-12 * np.eye(2)).conj().T
    u, _, vh = np.linalg.svd(x @ xh.conj().T)
    return np.linalg.solve(xh, vh.conj().T @ u.conj().T @ x)


def design_filters(az, el, hrir, rate, d):
    """Left-ear filters (4, taps) and the latency in samples."""
    taps = taps_for(rate)
    nfft = int(round(d.nfft * (2 if rate > 48000 else 1)))
    weights = solid_angle_weights(el)
    gains = encode(az, el)
    freqs = np.fft.rfftfreq(nfft, 1.0 / rate)
    spectra = np.fft.rfft(hrir, nfft, axis=-1)  # (dirs, 2, bins)
    left = spectra[:, 0, :]
    right = spectra[:, 1, :]
    mgains = mirror(gains)

    # The left ear's filters see both ears' data: the right ear at a direction is the left ear
    # at its mirror image, so stack both (equal data for a symmetric set, better when not).
    a = np.concatenate([gains, mgains])  # (2*dirs, 4)
    wts = np.concatenate([weights, weights])
    target = np.concatenate([left, right])  # (2*dirs, bins)
    gram = a.T @ (wts[:, None] * a)

    def solve(t, w=wts):
        g = a.T @ (w[:, None] * a)
        return np.linalg.solve(g + 1e-9 * np.eye(4), a.T @ (w * t))

    nbins = len(freqs)
    ndir = len(az)
    out = np.zeros((4, nbins), dtype=complex)
    inv_gram = np.linalg.inv(gram + 1e-9 * np.eye(4))
    tls = target.copy()
    if d.ipd_stretch is not None:
        lo, hi, factor = d.ipd_stretch
        ramp = np.clip((freqs - lo) / (hi - lo), 0, 1) * (factor - 1.0)
        half = np.angle(target[:ndir] * np.conj(target[ndir:])) / 2 * ramp[None, :]
        tls[:ndir] *= np.exp(1j * half)
        tls[ndir:] *= np.exp(-1j * half)
    ls = inv_gram @ (a.T @ (wts[:, None] * tls))  # (4, bins)
    kx = np.searchsorted(freqs, d.crossover)
    out[:, :kx] = ls[:, :kx]
    for k in range(kx, nbins):
        mag = np.abs(target[:, k])
        w = wts / np.maximum(mag, 1e-3 * mag.max()) ** d.relative if d.relative else wts
        prev = a @ out[:, k - 1]
        h = solve(mag * np.exp(1j * np.angle(prev)), w)
        if d.diffuse_constraint:
            dec = a @ h
            m = covariance_correction(
                np.stack([target[:ndir, k], target[ndir:, k]], 1),
                np.stack([dec[:ndir], dec[ndir:]], 1),
                weights,
            )
            # left' = left*m00 + right*m10; the right ear's filters are the left's with Y negated
            hr = h * np.array([1, -1, 1, 1])
            h = h * m[0, 0] + hr * m[1, 0]
        out[:, k] = h

    delay = int(round(d.pre_delay_ms * 1e-3 * rate))
    out = out * np.exp(-2j * np.pi * freqs * delay / rate)[None, :]
    fade = int(round(d.fade * (2 if rate > 48000 else 1)))

    def truncate(spectrum):
        imp = np.fft.irfft(spectrum, nfft, axis=-1)[:, :taps]
        if fade:
            imp[:, taps - fade :] *= np.hanning(2 * fade)[fade:]
        return imp

    if not (d.diffuse_eq or d.set_eq):
        return truncate(out), delay
    # One equaliser for all four channels (it changes no interaural difference): it makes the
    # decode's diffuse field the set's own (diffuse_eq), then flat from 125 Hz to 16 kHz
    # (set_eq). It is refined on the truncated filters, whose low end the truncation changes.
    eq = set_equaliser(hrir, weights, rate, nfft) if d.set_eq else np.ones(nbins)
    df_target = smooth_fractional_octave(np.einsum("d,dek->k", weights, np.abs(spectra) ** 2) * np.abs(eq) ** 2, freqs)
    if not d.diffuse_eq:
        return truncate(out * eq[None, :]), delay
    gain = np.ones(nbins)
    for _ in range(4):
        imp = truncate(out * minimum_phase(gain, nfft)[None, :])
        dec = np.fft.rfft(decode(imp, gains), nfft, axis=-1)
        pd = smooth_fractional_octave(np.einsum("d,dek->k", weights, np.abs(dec) ** 2), freqs)
        gain *= np.sqrt(df_target / pd)
    imp = truncate(out * minimum_phase(gain, nfft)[None, :])
    return imp, delay


def cube_filters(az, el, hrir):
    """Virtual loudspeakers on a cube, basic decode, each speaker the nearest measured HRIR."""
    spk_az = np.array([45, 135, -135, -45, 45, 135, -135, -45], dtype=float)
    spk_el = np.array([1, 1, 1, 1, -1, -1, -1, -1]) * np.degrees(np.arctan(1 / np.sqrt(2)))
    u = encode(spk_az, spk_el)
    v = encode(az, el)[:, 1:]
    idx = [int(np.argmax(v @ s[1:])) for s in u]
    dec = np.concatenate([np.ones((8, 1)), 3.0 * u[:, 1:]], axis=1) / 8.0  # (spk, 4)
    return np.einsum("sc,st->ct", dec, hrir[idx, 0, :])


# ---------------------------------------------------------------------------------------------
# Measures


def gcc_phat_itd(ears, rate, nfft, up=16):
    """ITD (s) of (dirs, 2, taps) responses: whitened cross-correlation over 50 Hz-1.5 kHz,
    peak within +-1 ms; positive when the left ear leads."""
    spectra = np.fft.rfft(ears, nfft, axis=-1)
    cross = spectra[:, 1, :] * np.conj(spectra[:, 0, :])
    cross /= np.maximum(np.abs(cross), 1e-20)
    freqs = np.fft.rfftfreq(nfft, 1.0 / rate)
    cross[:, (freqs < 50) | (freqs > 1500)] = 0
    cc = np.fft.irfft(cross, nfft * up, axis=-1)
    maxlag = int(1e-3 * rate * up)
    lags = np.concatenate([np.arange(0, maxlag + 1), np.arange(-maxlag, 0)])
    cc = np.concatenate([cc[:, : maxlag + 1], cc[:, -maxlag:]], axis=1)
    return lags[np.argmax(cc, axis=1)] / (rate * up)


def ild_bands(ears, rate, nfft):
    freqs = np.fft.rfftfreq(nfft, 1.0 / rate)
    p = band_powers(np.abs(np.fft.rfft(ears, nfft, axis=-1)) ** 2, freqs, third_octave_centres(1000, 16000))
    return 10 * np.log10(p[:, 0, :] / p[:, 1, :])


def measure(az, el, ref, filters, rate, rings):
    """Mean |ITD error| (us) and mean |ILD error| (dB) per ring, the diffuse field's largest
    deviation (dB, 100 Hz-16 kHz, broadband gain removed) and the left/right check."""
    nfft = 4096 if rate <= 48000 else 8192
    weights = solid_angle_weights(el)
    dec = decode(filters, encode(az, el))
    res = {"rings": {}}
    for ring in rings:
        sel = el == ring
        itd = np.abs(gcc_phat_itd(dec[sel], rate, nfft) - gcc_phat_itd(ref[sel], rate, nfft)).mean() * 1e6
        ild = np.abs(ild_bands(dec[sel], rate, nfft) - ild_bands(ref[sel], rate, nfft)).mean()
        res["rings"][ring] = (itd, ild)
    freqs = np.fft.rfftfreq(nfft, 1.0 / rate)
    centres = third_octave_centres(100, 16000)
    bd = band_powers(diffuse_power(dec, weights, nfft), freqs, centres)
    br = band_powers(diffuse_power(ref, weights, nfft), freqs, centres)
    dev = 10 * np.log10(bd / br)
    dev -= dev.mean()
    res["diffuse"] = np.abs(dev).max()
    res["diffuse_curve"] = (centres, dev)
    # Corvane's azimuth is positive to the right: -90 there is +90 here, the left.
    centres_lr = third_octave_centres(500, min(20000, rate / 2 / 2 ** (1 / 6)))
    lr = encode(np.array([90.0, -90.0]), np.zeros(2))
    ears = np.stack([lr @ filters, mirror(lr) @ filters], axis=1)
    p = band_powers(np.abs(np.fft.rfft(ears, nfft, axis=-1)) ** 2, freqs, centres_lr)
    margin = 10 * np.log10(p[:, 0, :] / p[:, 1, :])  # left minus right, per band
    res["left_right"] = (margin[0].min(), -margin[1].max(), centres_lr)
    return res


def equalised_reference(hrir, el, rate, d):
    if not d.set_eq:
        return hrir
    nfft = 4 * hrir.shape[-1]
    e = set_equaliser(hrir, solid_angle_weights(el), rate, nfft)
    return np.fft.irfft(np.fft.rfft(hrir, nfft, axis=-1) * e, nfft, axis=-1)


# The set has no ring at +45 degrees: its neighbours +40 and +50 stand in.
RINGS = (0.0, 40.0, 50.0, -40.0)


def write_filters(path, rate, filters, latency):
    taps = filters.shape[1]
    with open(path, "wb") as f:
        f.write(b"CVBF" + struct.pack("<5I", 1, rate, taps, 4, latency))
        f.write(np.asarray(filters, dtype="<f4").tobytes())


def evaluate(rate=48000):
    az, el, hrir = load_set()
    hrir = resample_set(hrir, rate)
    shipped = Design()
    plain = Design(relative=0.0, ipd_stretch=None, diffuse_eq=False, set_eq=False)
    rows = [("virtual loudspeakers, cube", measure(az, el, hrir, cube_filters(az, el, hrir), rate, RINGS))]
    for name, d in (("magnitude LS above 1.5 kHz, plain", plain), ("this design", shipped)):
        f, _ = design_filters(az, el, hrir, rate, d)
        rows.append((name, measure(az, el, equalised_reference(hrir, el, rate, d), f, rate, RINGS)))

    print(f"Measured at {rate} Hz against the set's HRIRs of the same directions (mean absolute errors).\n")
    head = " | ".join(f"ITD {r:+.0f}° | ILD {r:+.0f}°" for r in RINGS)
    print(f"| design | {head} | diffuse field max | left/right margin |")
    print("|---" * (2 * len(RINGS) + 3) + "|")
    for name, m in rows:
        cells = " | ".join(f"{m['rings'][r][0]:.0f} µs | {m['rings'][r][1]:.2f} dB" for r in RINGS)
        lr = min(m["left_right"][0], m["left_right"][1])
        print(f"| {name} | {cells} | {m['diffuse']:.2f} dB | {lr:+.1f} dB |")
    print("\nLeft/right margin: the least, over third-octave bands 500 Hz-20 kHz, of how much louder")
    print("the near ear is for a source at Corvane's -90° (left) and +90° (right); positive = correct.")
    print("\nDiffuse field of this design against the set's (dB, broadband gain removed):\n")
    centres, dev = rows[-1][1]["diffuse_curve"]
    print("| " + " | ".join(f"{c / 1000:.3g}k" if c >= 1000 else f"{c:.0f}" for c in centres) + " |")
    print("|---" * len(centres) + "|")
    print("| " + " | ".join(f"{v:+.1f}" for v in dev) + " |")
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", help="folder for the filter files (corvane-binaural-<rate>.bin)")
    parser.add_argument("--evaluate", action="store_true", help="print the measures at 48 kHz")
    parser.add_argument("--sofa", default=SOFA_PATH)
    args = parser.parse_args()
    if not args.out and not args.evaluate:
        parser.error("give --out and/or --evaluate")
    if args.out:
        az, el, hrir0 = load_set(args.sofa)
        os.makedirs(args.out, exist_ok=True)
        d = Design()
        for rate in RATES:
            hrir = resample_set(hrir0, rate)
            filters, latency = design_filters(az, el, hrir, rate, d)
            m = measure(az, el, equalised_reference(hrir, el, rate, d), filters, rate, (0.0,))
            if min(m["left_right"][:2]) <= 0:
                sys.exit(f"{rate} Hz: the near ear is not the louder in every band from 500 Hz")
            path = os.path.join(args.out, f"corvane-binaural-{rate}.bin")
            write_filters(path, rate, filters, latency)
            itd, ild = m["rings"][0.0]
            print(f"{path}: {filters.shape[1]} taps, latency {latency} samples; horizontal ITD {itd:.0f} µs, "
                  f"ILD {ild:.2f} dB, diffuse {m['diffuse']:.2f} dB")
    if args.evaluate:
        evaluate()


if __name__ == "__main__":
    main()
