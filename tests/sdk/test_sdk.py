# What a script sees of the publisher SDK bridge, against the host's development stand-in:
# requests through the real bridge, answers on a later frame through the script's handler.
import json
import unittest

import gcclient
import gctest

SDK = gcclient.VelkorAbroadSDK


def text(s):
    return s.decode("utf-8") if isinstance(s, str) else s


class Bridge(unittest.TestCase):
    def setUp(self):
        self.sdk = SDK.Instance
        self.impl = self.sdk.velkorabroad_sdk_impl
        self.messages = []
        self.impl.RegSDKCallbackHandler(self.on_message, "key", "app", "cch", "md")
        gctest.frame()
        del self.messages[:]

    def tearDown(self):
        # Registering no handler releases the script's one.
        self.impl.RegSDKCallbackHandler(None, "", "", "", "")
        gctest.frame()

    def on_message(self, s):
        self.messages.append(json.loads(text(s)))

    def test_one_bridge_and_its_constants(self):
        self.assertIs(SDK.Instance, self.sdk)
        self.assertEqual(SDK.UPLOAD_WHEN_CREATE, "velkor_upload_when_create")
        self.assertEqual(SDK.UPLOAD_WHEN_ENTER_GAME, "velkor_upload_when_enter_game")
        self.assertEqual(SDK.UPLOAD_WHEN_UPGRADE, "velkor_upload_when_upgrade")
        self.assertEqual(SDK.SHARE_TYPE_IMAGE, "velkor_share_image")
        self.assertEqual(SDK.SHARE_TYPE_VIDEO, "velkor_share_video")
        self.assertEqual(self.impl.GetSDKInitState(), 1)
        self.assertIsInstance(self.sdk.sdk_callback, gcclient.GCDelegate.StringParamDelegate)

    def test_login_then_upload_answer_on_the_next_frame_in_order(self):
        self.impl.UserLogin()
        self.impl.UploadUserInfo(SDK.UPLOAD_WHEN_CREATE, "77", u"\u52c7\u8005", "1", "3", "S3",
                                 "0", "0", "", "", "1700000000", "1700000000")
        self.assertEqual(self.messages, [])
        gctest.frame()
        self.assertEqual([m["event"] for m in self.messages], ["login", "upload_user_info"])
        login = self.messages[0]
        self.assertEqual(login["code"], 0)
        self.assertTrue(login["user_id"].startswith("dev-"))
        self.assertTrue(login["token"].startswith("devtoken-"))
        self.assertEqual(self.messages[1],
                         {"event": "upload_user_info", "code": 0,
                          "when": "velkor_upload_when_create", "role_id": "77"})
        # Tokens stay out of the log.
        self.assertNotIn(login["token"], text(gctest.log_text()))

    def test_text_requests_keep_their_ids_and_unicode(self):
        self.impl.TranslateText("t9", u"\u4f60\u597d", "en")
        self.impl.DetectText("d9", u"\u4f60\u597d")
        gctest.frame()
        self.assertEqual(self.messages[0]["input_id"], "t9")
        self.assertEqual(self.messages[0]["text"], u"[en] \u4f60\u597d")
        self.assertEqual(self.messages[1]["language"], "zh")

    def test_a_handler_that_fails_is_logged_and_the_next_message_still_comes(self):
        seen = []

        def broken(s):
            seen.append(s)
            if len(seen) == 1:
                raise ValueError("handler broke on purpose")
        self.sdk.sdk_callback = broken
        self.impl.ExitGame()
        self.impl.CustomerService()
        gctest.frame()
        self.assertEqual(len(seen), 2)
        self.assertIn("handler broke on purpose", text(gctest.log_text()))
        # The script replaced the handler itself, leaving the old one to the reclamation.
        gcclient.GCIO.Instance.python_delegate_dispose_error_cnt = 0

    def test_registering_again_releases_the_replaced_handler(self):
        old = self.sdk.sdk_callback
        py = gcclient.GCPython.Instance
        self.assertTrue(py.IsPythonHandle(old))
        self.impl.RegSDKCallbackHandler(self.on_message, "", "", "", "")
        self.assertFalse(py.IsPythonHandle(old))
        self.assertTrue(py.IsPythonHandle(self.sdk.sdk_callback))

    def test_the_engine_entry_hands_any_text_to_the_handler(self):
        self.sdk.VelkorSDKCallback('{"event":"custom","code":0}')
        self.assertEqual(self.messages, [{"event": "custom", "code": 0}])

    def test_wrong_arguments_are_refused_by_the_bridge(self):
        self.assertRaises(TypeError, self.impl.TranslateText, "only one")
        self.assertRaises(TypeError, self.impl.UploadUserInfo, *(["x"] * 11))


if __name__ == "__main__":
    unittest.main()
