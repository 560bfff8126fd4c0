# Commands typed into the log tool arrive here, one text per call.
import gcclient

commands = []


def gm_command_call_by_c(text):
    commands.append(text)
    gcclient.GCIO.Instance.WriteLine("GM command: " + text)
