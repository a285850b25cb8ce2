"""Whole fights of ISKARN30 through the scripted console, on the land of the first game of a run
(seed 1, so every roll below is the same each time): the surprise and the retreat, a kill with a
finishing blow, a spirit that swords cannot hurt, the stun spell, the prompt that times out and F1
restarting its five seconds, death by exhaustion with its chronicle record, and the clash."""

import unittest

from game_case import GameTestCase, wav_samples

# A new WARRIOR named BRAND without sound, six steps up from the west castle: a HARPY (COMBAT STR
# 14, PSY POWER 6) that the hero has surprised.
HARPY = "brand{Enter}4nHHHHHH"

# Along the path to the castle entrance and about its first floor, retreating from what the
# hero surprises and striking at what strikes first, until he surprises a WRAITH.
WRAITH = "brand{Enter}4nQQQMMMMMMMMMRMMMRMHHPRKHHKHKMMKMPKMKPPRKHPBBKHKMBBBHBBBH"

# Five fights in which BRAND mostly lets the foe strike ({wait 6}: too slow) or strokes at
# nothing (X), until he stands at the strike prompt of a CENTAUR with 4 STAMINA left.
WORN_OUT = """brand{Enter}4nPPKMHHMKAX{wait 6}{wait 6}X{wait 6}XX{wait 6}{wait 6}X{wait 6}{wait 6}X
{wait 6}MHHPHKHKMMMMMPKA{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}X{wait 6}X{wait 6}{wait 6}
X{wait 6}X{wait 6}XXMPKHKPKHAXX{wait 6}XX{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}X{wait 6}{wait 6}
{wait 6}{wait 6}M{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}XX{wait 6}{wait 6}XX
{wait 6}KPHKHHHAXX{wait 6}{wait 6}{wait 6}{wait 6}X{wait 6}{wait 6}X{wait 6}{wait 6}{wait 6}
{wait 6}{wait 6}{wait 6}{wait 6}{wait 6}X{wait 6}X"""

STRIKE = "   STRIKE QUICKLY !!!   ( H, B, L, or S )"
MOVE = "   Your move ... which direction ?"


def line(text):
    return text + " " * (80 - len(text))


def panel(screen):
    """The hero's and the foe's figures as the status panel shows them."""
    return {
        "combat": screen.text(20, 28, 18).split("=")[1].strip(),
        "psy": screen.text(21, 28, 18).split("=")[1].strip(),
        "stamina": screen.text(22, 28, 18).split("=")[1].strip(),
        "experience": screen.text(22, 4, 20).split("=")[1].strip(),
        "foe": screen.text(20, 50, 30).strip(),
        "foe figures": screen.text(21, 50, 30).rstrip(),
    }


class Fights(GameTestCase):
    def play(self, script):
        r = self.run_program("ISKARN30", script)
        self.assertEqual(r.status, 3, r.stderr)  # every script ends at a key wait
        return r.screens

    def test_surprise_and_retreat(self):
        surprise, retreat = self.play(HARPY + "{dump}R{dump}")[:2]
        self.assertEqual(surprise.row(24), line("   You have surprised it ... attack or retreat (A/R) ?"))
        self.assertEqual(surprise.row(25), line(""))
        self.assertEqual(surprise.attrs_of(24, 4, 51), [0x02] * 51)
        self.assertEqual(panel(surprise)["foe"], "HARPY")
        self.assertEqual(panel(surprise)["foe figures"], "COMBAT STR = 14 PSY POWER = 6")
        self.assertEqual(surprise.attrs_of(20, 50, 5), [0x0E] * 5)
        self.assertEqual(surprise.attrs_of(21, 50, 29), [0x0E] * 29)
        # No regular prompt after a retreat; the foe stays on the panel.
        self.assertEqual(retreat.row(24), line("   Wisely done BRAND, oh mighty WARRIOR.  Which way now?"))
        self.assertEqual(panel(retreat), panel(surprise))

    def test_a_kill_with_a_finishing_blow(self):
        attack, exchange, staggering, killed = self.play(HARPY + "A{dump}B{dump}B{dump}B{dump}")[:4]
        self.assertEqual(attack.row(25), line(STRIKE))
        self.assertEqual(attack.attrs_of(25, 4, 18), [0x0E] * 18)
        self.assertEqual(attack.attrs_of(25, 22, 20), [0x02] * 20)
        # The first stroke and the HARPY's blow: a stamina for the stroke, four for the blow,
        # a point of COMBAT STR for the foe's effort.
        self.assertEqual(panel(exchange)["stamina"], "108")
        self.assertEqual(panel(exchange)["foe figures"], "COMBAT STR = 13 PSY POWER = 6")
        self.assertEqual(exchange.row(25), line(STRIKE))
        # A body blow of 7 leaves it at 6, and four times 6 is below 26: no foe's turn, no
        # strike prompt, only the call to finish it.
        self.assertEqual(panel(staggering)["foe figures"], "COMBAT STR = 6 PSY POWER = 6")
        self.assertEqual(panel(staggering)["stamina"], "107")
        self.assertEqual(staggering.row(24), line(""))
        self.assertEqual(staggering.row(25), line("   Finish him off! ... (H,B,L or S)"))
        # The finishing blow kills: the HARPY's worth (6 on the land) is gained and the turn
        # loop prompts again; the panel keeps the last foe.
        self.assertEqual(panel(killed)["experience"], "11")
        self.assertEqual(panel(killed)["stamina"], "106")
        self.assertEqual(killed.row(24), line(MOVE))
        self.assertEqual(panel(killed)["foe"], "HARPY")

    def test_a_spirit_that_swords_cannot_hurt(self):
        surprise, attack, first, second, exhausted = self.play(
            WRAITH + "{dump}A{dump}H{dump}H{dump}L{dump}")[:5]
        self.assertEqual(panel(surprise)["foe"], "WRAITH")
        self.assertEqual(panel(surprise)["foe figures"], "COMBAT STR = 0 PSY POWER = 17")
        self.assertEqual(panel(attack)["stamina"], "104")
        # The sword avails nought and costs nothing; the WRAITH's bolt misses but costs it
        # 5 and a fifth of its force all the same.
        self.assertEqual(panel(first)["stamina"], "104")
        self.assertEqual(panel(first)["foe figures"], "COMBAT STR = 0 PSY POWER = 10")
        self.assertEqual(first.row(25), line(STRIKE))
        # The next bolt strikes home for 16: STAMINA 104 - 16 and PSY POWER 43 - 16 / 4.
        self.assertEqual(panel(second)["stamina"], "88")
        self.assertEqual(panel(second)["psy"], "39")
        self.assertEqual(panel(second)["foe figures"], "COMBAT STR = 0 PSY POWER = 2")
        # With 2 PSY left its next bolt exhausts it: half its worth, INT(13 x 3.0314) \ 2 = 19.
        self.assertEqual(panel(exhausted)["experience"], "60")
        self.assertEqual(panel(exhausted)["stamina"], "88")
        self.assertEqual(exhausted.row(24), line(MOVE))

    def test_the_stun_spell(self):
        number, incantation, dream, after = self.play(
            HARPY + "AS{dump}1{dump}x{Esc}{Enter}{dump}{Enter}{dump}")[:4]
        self.assertEqual(number.row(24), line(""))
        self.assertEqual(number.row(25), line("   Which spell seek ye (1-3)?"))
        self.assertEqual(incantation.row(24), line(
            "O woe-begotten spirit, creature of darkness, fall now into dark oblivion,"))
        self.assertEqual(incantation.text(25, 1, 79),
                         "wander in the Deeps of Time and forget the dreadful purposes of your "
                         "mind!  \u25c4\u2500\u2518")
        self.assertEqual(incantation.attrs_of(25, 77, 3), [0x0E] * 3)
        self.assertEqual(incantation.attrs_of(25, 1, 74), [0x02] * 74)
        # x and Esc do not close the incantation; Enter does, and the panel shows the 5
        # STAMINA the spell cost.
        self.assertEqual(dream.row(24), line("The creature turned limp, and a dream set upon him Dark as the"))
        self.assertEqual(dream.text(25, 1, 41), "Outer Void where once he walked alone ...")
        self.assertEqual(panel(dream)["stamina"], "108")
        # Stunned: half the HARPY's worth, 6 \ 2, and the turn loop goes on.
        self.assertEqual(panel(after)["experience"], "8")
        self.assertEqual(after.row(24), line(MOVE))

    def test_a_prompt_left_unanswered_gives_the_foe_its_turn(self):
        timed_out = self.play(HARPY + "{wait 6}{dump}")[0]
        other_key = self.play(HARPY + "X{dump}")[0]
        in_time = self.play(HARPY + "{wait 4}A{dump}")[0]
        # Too slow: the foe strikes (a point of its COMBAT STR for the blow), as after a key
        # that is neither A nor R; the too-slow message draws no random number.
        self.assertEqual(timed_out.row(25), line(STRIKE))
        self.assertEqual(panel(timed_out)["foe figures"], "COMBAT STR = 13 PSY POWER = 6")
        self.assertEqual(timed_out.rows, other_key.rows)
        # Four seconds are in time: the attack comes before the foe's turn.
        self.assertEqual(in_time.row(25), line(STRIKE))
        self.assertEqual(panel(in_time)["foe figures"], "COMBAT STR = 14 PSY POWER = 6")

    def test_f1_restarts_the_five_seconds(self):
        restarted = self.play(HARPY + "{wait 4}{F1}{wait 4}A{dump}")[0]
        not_restarted = self.play(HARPY + "{wait 4}{wait 4}A{dump}")[0]
        self.assertEqual(panel(restarted)["foe figures"], "COMBAT STR = 14 PSY POWER = 6")
        self.assertEqual(panel(restarted)["stamina"], "113")
        self.assertEqual(restarted.row(25), line(STRIKE))
        # Eight seconds without F1: too slow, the foe's turn, then A is a stroke that misses
        # and the foe strikes again.
        self.assertEqual(panel(not_restarted)["foe figures"], "COMBAT STR = 12 PSY POWER = 6")
        self.assertEqual(panel(not_restarted)["stamina"], "112")

    def test_death_by_exhaustion_is_recorded(self):
        worn, menu = self.play(WORN_OUT + "S{dump}1{dump}")[:2]
        self.assertEqual(panel(worn)["foe"], "CENTAUR")
        self.assertEqual(panel(worn)["stamina"], "4")
        self.assertEqual(worn.row(25), line("   Which spell seek ye (1-3)?"))
        # The stun spell's 5 STAMINA are more than he has: he dies of the spell, and the
        # chronicle records EXHAUSTION as the cause, with COMBAT STR and STAMINA 0 and PSY
        # POWER raised to its floor of 7.
        self.assertEqual(self.read_file("ISKARN90.LOG"),
                         b'"BRAND","WARRIOR",0,38,20,11,0,7,0,0,0,"EXHAUSTION",0,4,1\r\n\x1a')
        row = menu.find("BRAND-WARRIOR")
        self.assertIsNotNone(row, str(menu))
        self.assertTrue(menu.row(row[0]).rstrip().endswith("\u2502EXHAUSTION"), menu.row(row[0]))


def square_wave_runs(path):
    """The WAV file as runs of samples of one sign: (sign, length), silence as sign 0."""
    runs = []
    for value in wav_samples(path):
        sign = (value > 0) - (value < 0)
        if runs and runs[-1][0] == sign:
            runs[-1][1] += 1
        else:
            runs.append([sign, 1])
    return runs


class Clash(GameTestCase):
    TICK = 1 / 18.2065

    def test_an_encounter_sounds_the_clash_with_sound_on(self):
        # With sound on the first game's third step up meets a ROCK-TROLL; the waits let the
        # start tune and the clash queued behind it play out before the script ends.
        path = self.disk + "/sound.wav"
        r = self.run_program("ISKARN30", "brand{Enter}4yHHH{dump}" + "{wait 6}" * 3,
                             env={"ISKARN_SOUND_FILE": path})
        self.assertEqual(r.status, 3, r.stderr)
        self.assertEqual(r.screens[0].text(20, 50, 10), "ROCK-TROLL")
        runs = square_wave_runs(path)
        # The clash opens with 37 Hz: half-periods of 44100 / 74 = 596 samples.
        start = next(k for k, (sign, n) in enumerate(runs) if sign and abs(n - 596) <= 1)
        low = start
        while low < len(runs) and runs[low][0] and abs(runs[low][1] - 596) <= 1:
            low += 1
        low_seconds = sum(n for _, n in runs[start:low]) / 44100
        self.assertAlmostEqual(low_seconds, 20 * self.TICK, delta=0.015)
        # Then 35 tones of 0.9 ticks each, without a gap, up to the silence that follows (or
        # the end of the file: nothing sounds after the clash).
        end = low
        while end < len(runs) and runs[end][0]:
            end += 1
        clash_seconds = sum(n for _, n in runs[start:end]) / 44100
        self.assertAlmostEqual(clash_seconds, (20 + 35 * 0.9) * self.TICK, delta=0.015)
        # Between 37 and 637 Hz: no half-period shorter than 44100 / 1274, except the pieces
        # where one tone gives way to the next.
        halves = sorted(n for _, n in runs[low:end])
        self.assertGreaterEqual(halves[len(halves) // 10], 34, halves[:40])

if __name__ == "__main__":
    unittest.main()
