# What a script sees of the card effects: the fields, the shared carousel and callbacks
# handed to a deal (the drawn behaviour is checked natively against pictures).
import unittest

import gcclient


class Cards(unittest.TestCase):
    def test_flop_fields_and_callbacks(self):
        f = gcclient.FlopAnimation()
        self.assertEqual((f.card_group_x, f.card_group_y, f.spacing), (65, 245, 6))
        self.assertAlmostEqual(f.an_timer, 0.4, places=6)
        f.update(0.1, 0.2, 0.3, 0.5)
        self.assertAlmostEqual(f.back_flop_timer, 0.5)
        f.card_x = 12.0
        f.DisplayCardNum(6)
        self.assertEqual(f.end_x, 12.0)
        f.SetInitialPoint(10, 0)
        self.assertEqual(len(f.fives_pos_5), 5)
        self.assertEqual(sorted(f.card_point_dictionary.keys()), [0, 1, 2, 3, 4])
        calls = []
        f.Turn(lambda: calls.append(1))
        self.assertTrue(f.callback)
        f.Turn(None)  # the first is released, never called
        self.assertFalse(f.callback)
        self.assertEqual(calls, [])
        self.assertFalse(f.IsTweening())

    def test_carousel_is_shared_and_idle_without_cards(self):
        s = gcclient.SwitchCard.inst
        self.assertIs(s, gcclient.SwitchCard.inst)
        s.timer = 0.25
        self.assertAlmostEqual(gcclient.SwitchCard.inst.timer, 0.25)
        s.timer = 0.3
        s.playR()
        self.assertFalse(s.is_player)


if __name__ == '__main__':
    unittest.main()
