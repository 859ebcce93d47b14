#!/usr/bin/env python3
"""Kills the game with SIGKILL at random moments of scripted shopping and checks the books.

The headless simulator buys every upgrade level, buys off all twenty missions and then buys
items (power masks, bikes, urns) as fast as the pages allow, on a profile file. After every kill
the profile is read back with `velmora profile dump`: the coins left plus the price of everything
the profile holds must be the coins it started with. A kill may cost the last purchases, never
coins without their goods or goods without their coins.

    tools/kill-purchases.py [--velmora build/release/velmora] [--kills 200] [--seed 1]

Prints one line per imbalance and a summary; exits 1 when any kill left the books wrong.
"""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

START_COINS = 100_000_000
# What the game charges (src/profile/PurchaseScreenManager.h, UpgradeManager.h, missions).
ITEM_PRICES = {"PowerMaskCnt": 1000, "SuperBikeCnt": 2000, "UrnCnt": 800}
LEVEL_KEYS = ["GliderLevel", "PowerMaskLevel", "RollerSkatesLevel", "MagnetLevel", "SuperBikeLevel"]
LEVEL_PRICES = [500, 1000, 1500, 2000, 2500]  # the price of level 1, 2, ... 5
SKIP_PRICES = [2000, 4000, 6000, 8000, 10000]  # per mission pack
UPGRADE_BUTTONS = ["Glider", "PowerMask", "RollerSkates", "Magnet", "Bike"]
ITEM_BUTTONS = ["powerMaskClicked", "bikeClicked", "urnClicked"]


def script(item_frames):
    """The shopping: every upgrade, every mission, then items until the end."""
    lines = ["at 2 click StoreButton", "at 3 click StoreUpgradesButton"]
    f = 4
    for _level in range(5):
        for b in UPGRADE_BUTTONS:
            lines.append(f"at {f} call UpgradeManager.{b}ButtonClicked")
            f += 1
    lines += [f"at {f} back", f"at {f + 1} back", f"at {f + 2} call MainMenuButtonsManager.missionButtonClicked"]
    f += 3
    for _ in range(5):
        for slot in range(1, 5):
            lines.append(f"at {f} call MissionsManager.skipClicked_{slot}")
            f += 1
    lines += [f"at {f} call MissionsManager.cancelButtonClicked", f"at {f + 1} click StoreButton",
              f"at {f + 2} click StorePurchaseButton"]
    f += 3
    for i in range(item_frames):
        lines.append(f"at {f} call PurchaseScreenManager.{ITEM_BUTTONS[i % 3]}")
        lines.append(f"at {f} call PurchaseScreenManager.buyButtonClicked")  # same frame as the choice
        lines.append(f"at {f} call PurchaseScreenManager.buyButtonClicked")
        f += 1
    return "\n".join(lines) + "\n", f + 5


def dump(velmora, profile):
    out = subprocess.run([velmora, "profile", "dump", "--profile", profile], capture_output=True, text=True)
    if out.returncode != 0:
        raise RuntimeError(f"profile dump failed: {out.stderr.strip()}")
    return json.loads(out.stdout)


def spent(p):
    total = sum(max(int(p.get(k, 0)), 0) * price for k, price in ITEM_PRICES.items())
    for k in LEVEL_KEYS:
        total += sum(LEVEL_PRICES[: min(max(int(p.get(k, 0)), 0), 5)])
    flags = str(p.get("Missions", "")).split("|")
    for i, flag in enumerate(flags[:20]):
        if flag.strip() not in ("", "0"):
            total += SKIP_PRICES[i // 4]
    return total


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--velmora", default=os.path.join(here, "..", "build", "release", "velmora"))
    ap.add_argument("--kills", type=int, default=200)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--items", type=int, default=4000, help="frames of item buying after the upgrades and missions")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    text, frames = script(args.items)

    with tempfile.TemporaryDirectory(prefix="velmora-kills-") as tmp:
        script_path = os.path.join(tmp, "shop.txt")
        with open(script_path, "w") as f:
            f.write(text)

        def fresh(n):
            profile = os.path.join(tmp, f"p{n}", "profile.db")
            os.makedirs(os.path.dirname(profile))
            r = subprocess.run([args.velmora, "profile", "set", "--profile", profile, "Coins", str(START_COINS)],
                               capture_output=True, text=True)
            if r.returncode != 0:
                sys.exit(f"profile set failed: {r.stderr.strip()}")
            return profile

        def start(profile):
            return subprocess.Popen([args.velmora, "--headless", "--level", "1", "--profile", profile, "--script",
                                     script_path, "--frames", str(frames)],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        # One whole run: how long the shopping takes, and that it balances when nothing is killed.
        profile = fresh("whole")
        t0 = time.monotonic()
        rc = start(profile).wait()
        whole = time.monotonic() - t0
        p = dump(args.velmora, profile)
        if rc != 0 or int(p["Coins"]) + spent(p) != START_COINS:
            sys.exit(f"the run without a kill did not balance (exit {rc}): coins {p['Coins']}, spent {spent(p)}")
        print(f"whole run: {whole:.2f} s, {frames} frames, {START_COINS - int(p['Coins'])} coins spent")

        bad = killed = finished = 0
        lost_coins = 0
        for n in range(args.kills):
            profile = fresh(n)
            proc = start(profile)
            time.sleep(rng.uniform(0.0, 0.9 * whole))  # most kills land mid-run
            if proc.poll() is None:
                proc.send_signal(signal.SIGKILL)
                killed += 1
            else:
                finished += 1
            proc.wait()
            p = dump(args.velmora, profile)
            coins, cost = int(p.get("Coins", 0)), spent(p)
            if coins + cost != START_COINS:
                bad += 1
                lost_coins += START_COINS - coins - cost
                print(f"kill {n}: coins {coins} + goods {cost} = {coins + cost}, "
                      f"{START_COINS - coins - cost:+d} against {START_COINS}")
        print(f"{killed} killed mid-run, {finished} finished first, {bad} imbalanced"
              + (f" ({lost_coins} coins paid for goods never credited)" if bad else ""))
        return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
