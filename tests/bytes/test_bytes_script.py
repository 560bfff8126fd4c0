# What a script sees of the byte array, the packing format and the batched call channel.
import os
import struct
import tempfile
import unittest

import gcclient

GCByteArray = gcclient.GCByteArray
GCPack = gcclient.GCPack


class ByteArray(unittest.TestCase):
    def test_writes_grow_in_steps_and_reads_share_the_position(self):
        a = GCByteArray()
        self.assertEqual((a.GetSize(), a.GetPosition()), (0, 0))
        a.WriteI8(200)
        self.assertEqual((a.GetSize(), a.GetPosition()), (1024, 1))
        a.WriteI16(-2)
        a.WriteI64(-3)
        a.WriteString(u'\u4e2d')
        a.SetPosition(0)
        self.assertEqual(a.ReadI8(), -56)
        self.assertEqual(a.ReadUI16(), 65534)
        self.assertEqual(a.ReadI64(), -3)
        self.assertEqual(a.ReadString(3), u'\u4e2d')
        a.SetPosition(5000)
        self.assertEqual(a.GetPosition(), 1024)

    def test_read_past_the_end_raises_index_error_and_keeps_the_position(self):
        a = GCByteArray()
        a.SetBytes(bytearray('\x01\x02'))
        a.SetPosition(1)
        self.assertRaises(IndexError, a.ReadI32)
        self.assertEqual(a.GetPosition(), 1)

    def test_storage_is_shared_not_copied(self):
        a = GCByteArray()
        a.WriteI32(7)
        b = a.GetBytes()
        self.assertEqual(len(b), 1024)
        b[0] = 9
        a.SetPosition(0)
        self.assertEqual(a.ReadI32(), 9)
        self.assertEqual(bytearray(b)[:4], bytearray('\x09\x00\x00\x00'))
        other = GCByteArray()
        other.SetBytes(b)
        self.assertEqual(other.ReadUI8(), 9)
        copy = a.ReadBytes(2)
        self.assertEqual(copy.GetSize(), 2)

    def test_file_round_trip(self):
        folder = tempfile.mkdtemp()
        path = os.path.join(folder, 'x.bytes')
        a = GCByteArray()
        a.WriteString('0123456789')
        a.SaveToFileEx(path, a.GetPosition())
        self.assertEqual(os.path.getsize(path), 14)
        back = GCByteArray()
        back.LoadFromFile(path)
        self.assertEqual(back.ReadString(10), u'0123456789')
        self.assertRaises(IOError, back.LoadFromFile, os.path.join(folder, 'no', 'x'))


class Pack(unittest.TestCase):
    def pack(self, value):
        p = GCPack()
        self.assertIs(p.PackObj(value), p)
        a = p.GetByteArray()
        return str(bytearray(a.GetBytes())[:a.GetPosition()])

    def test_layout(self):
        self.assertEqual(self.pack(['ab', 'c']).encode('hex'), '960200900200616290010063')
        self.assertEqual(self.pack({1: True}).encode('hex'), '9201008b010000009b')
        self.assertEqual(self.pack(None).encode('hex'), '9c')
        self.assertEqual(self.pack(1.5).encode('hex'), '900300312e35')

    def test_round_trip(self):
        value = {'a': [1, -2, None, True, False], u'\u4e2d': {'x': []}}
        p = GCPack()
        p.PackObj(value).PackObj(3)
        q = GCPack()
        q.Unpack(p.GetByteArray().GetBytes())
        self.assertEqual(q.UnpackObj(), value)
        self.assertEqual(q.UnpackObj(), 3)

    def test_errors(self):
        p = GCPack()
        with self.assertRaises(TypeError) as e:
            p.PackObj(2 ** 40)
        self.assertEqual(str(e.exception), 'pack unknown type(long)')
        self.assertRaises(ValueError, p.PackObj, 'a' * 65536)
        self.assertRaises(ValueError, p.PackObj, [None] * 65536)
        q = GCPack()
        q.Unpack(bytearray('\x96\x02\x00\x9b'))
        self.assertRaises(IndexError, q.UnpackObj)
        # A claimed count the input cannot hold is refused before the list is made.
        r = GCPack()
        r.Unpack(bytearray('\x96\x01\x00' * 500 + '\x96\xff\xff\x9c'))
        with self.assertRaises(IndexError) as e:
            r.UnpackObj()
        self.assertIn('count 65535 is more than the 1 bytes left', str(e.exception))


class BatchCall(unittest.TestCase):
    def test_queued_calls_run_at_once(self):
        b = gcclient.GCBatchCall.Instance
        buf = bytearray(64)
        struct.pack_into('<5i', buf, 0, -b.WRITE_INTS, 3, 10, 20, 30)
        b.BindInt32Buffer(buf)
        b.SetWriteCnt(5)
        b.CallAll()
        self.assertEqual(b.read_cnt, 0)
        log = open(gcclient.GCIO.Instance.LogFilePath()).read()
        self.assertIn('10 20 30\n', log)
        b.SetWriteCnt(0)


if __name__ == '__main__':
    unittest.main()
