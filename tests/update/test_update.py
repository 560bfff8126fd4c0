# What a script sees of the update flow before it has run: its properties, fields and
# operations under the client's own names. (The runner's sandbox is a development build
# without a machine-info server, so nothing here starts the flow.)
import os
import unittest

import gcclient

U = gcclient.GCUpdate.Instance


class UpdateSeenFromScripts(unittest.TestCase):
    def test_singleton_and_constants(self):
        self.assertIs(gcclient.GCUpdate.Instance, U)
        self.assertEqual(U.CSharpVersion, 36)
        self.assertEqual(U.OperatingSystem, "Android")

    def test_values_before_the_update(self):
        self.assertEqual(U.MachineID, 0)
        self.assertEqual(U.ReleaseNumber, 0)
        self.assertEqual(U.GameOperator, "")
        self.assertEqual(U.GameLogic, "")
        self.assertEqual(U.ClientUpdateHostPort, "")
        self.assertIsNone(U.ClientPublicIP)
        self.assertIsNone(U.client_public_ip)
        self.assertIsNone(U.client_update_table)
        self.assertEqual(U.GetClientUpdateHeadString("build_id", 1), "")

    def test_device_id_is_cached_and_kept_in_the_field(self):
        device_id = U.UUID
        self.assertTrue(len(device_id) > 0)
        self.assertEqual(U.UUID, device_id)
        self.assertEqual(U.uuid, device_id)

    def test_tool_name_follows_the_machine_name(self):
        self.assertEqual(U.machine_name, "unknown")
        self.assertTrue(U.GetIOToolName().endswith("." + str(os.getpid())))
        U.SetMachineName("desk-12")
        try:
            self.assertEqual(U.GetIOToolName(), "desk-12")
        finally:
            U.SetMachineName("unknown")

    def test_fields_are_writable(self):
        U.game_world = "w9"
        self.assertEqual(U.GameWorld, "w9")
        U.game_world = ""


if __name__ == "__main__":
    unittest.main()
