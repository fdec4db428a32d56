#!/usr/bin/python3
"""A OneBot 11 implementation for the tests of `vexlo onebot`, written from the public standard.

It plays a robot in either mode: the WebSocket server that the bridge connects to (--mode connect)
or the client that connects to the bridge (--mode listen, reverse WebSocket, Universal role). Over
that connection it plays a short game in a group, sends a private message, malformed frames and
messages not for Vexlo, checks the name and params of every action the bridge sends, and reads the
score book afterwards. Connect mode also refuses the first attempt and later drops the connection
(the bridge must come back); listen mode first tries without and with a wrong token (refused with
401), then replaces its connection by a new one of the same robot.

Usage: onebot_test.py --mode connect|listen --bank BANK.utf8.ini --vexlo VEXLO --plugin PLUGIN
                      [-- EMULATOR...]
A VEXLO ending in .exe is a Windows build: it is copied with the plugin into a fresh folder (the
plugin keeps its files beside the executable there) and run with EMULATOR.
Needs Debian's python3-websockets (10.x).
"""
import argparse
import asyncio
import http
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import websockets

SELF_ID = 10000
GROUP = 10001
TOKEN = "t0ken-Is-s3cret"
WAIT = 120  # seconds: a safety net for a stuck bridge, never a measurement

ALICE = dict(user_id=111, card="爱丽丝", nickname="alice")
BOB = dict(user_id=222, card="", nickname="Bob")
CAROL = dict(user_id=333)  # neither card nor nickname

QUESTION = "Capitals\n1.Capital of France?"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def text_segments(text):
    return [{"type": "text", "data": {"text": text}}]


def message_event(member, message, group=True):
    event = {
        "time": 1700000000, "self_id": SELF_ID, "post_type": "message",
        "message_type": "group" if group else "private",
        "sub_type": "normal" if group else "friend", "message_id": 1,
        "user_id": member["user_id"], "message": message, "raw_message": "", "font": 0,
        "sender": {k: v for k, v in member.items() if k in ("card", "nickname")},
    }
    if group:
        event["group_id"] = GROUP
    return json.dumps(event, ensure_ascii=False)


class Robot:
    """One connection of the robot: events out, actions in, each action answered."""

    def __init__(self, ws):
        self.ws = ws
        self.actions = asyncio.Queue()
        self.reader = asyncio.ensure_future(self._read())

    async def _read(self):
        try:
            async for frame in self.ws:
                await self.actions.put(json.loads(frame))
        except websockets.ConnectionClosed:
            pass

    async def send(self, frame):
        await self.ws.send(frame)

    async def expect(self, action, params, answer="ok"):
        got = await asyncio.wait_for(self.actions.get(), WAIT)
        check(got.get("action") == action, f"expected {action}, got {got}")
        check(got.get("params") == params, f"expected params {params}, got {got.get('params')}")
        check(isinstance(got.get("echo"), str) and got["echo"], f"no echo in {got}")
        if answer == "ok":
            reply = {"status": "ok", "retcode": 0, "data": {"message_id": 7}, "echo": got["echo"]}
        else:
            reply = {"status": "failed", "retcode": 100, "msg": "muted", "echo": got["echo"]}
        await self.ws.send(json.dumps(reply))

    async def expect_group(self, segments, answer="ok"):
        await self.expect("send_group_msg", {"group_id": GROUP, "message": segments}, answer)


def named(member, text, name_style):
    """The segments of a reply that begins with "[name]"."""
    if name_style == "at":
        return [{"type": "at", "data": {"qq": str(member["user_id"])}}] + text_segments(text)
    name = member.get("card") or member.get("nickname") or str(member["user_id"])
    return text_segments(name + text)


async def first_half(robot, name_style):
    """Meta events, a message not for Vexlo, the question, a wrong answer, the repeat refusal."""
    await robot.send(json.dumps({"time": 1, "self_id": SELF_ID, "post_type": "meta_event",
                                 "meta_event_type": "lifecycle", "sub_type": "connect"}))
    await robot.send(json.dumps({"time": 1, "self_id": SELF_ID, "post_type": "meta_event",
                                 "meta_event_type": "heartbeat", "interval": 5000,
                                 "status": {"online": True, "good": True}}))
    await robot.send(message_event(ALICE, text_segments("出题")))  # no trigger: not for Vexlo
    await robot.send(message_event(ALICE, text_segments("@Vexlo 出题")))
    await robot.expect_group(text_segments(QUESTION))
    await robot.send(message_event(ALICE, text_segments("@Vexlo London")))
    await robot.expect_group(named(ALICE, ":回答错误！积分-1，正确答案为：Paris，-1分， 成绩:0分", name_style))
    # A mention of the robot in CQ-code form; an escaped code in the text stays text.
    await robot.send(message_event(BOB, f"[CQ:at,qq={SELF_ID}] Paris&#91;CQ:face,id=1&#93;"))
    await robot.expect_group(named(BOB, ":请勿重复答题！", name_style))


async def malformed_frames(robot):
    """Frames the bridge must drop, each with one log line, keeping the connection."""
    await robot.send("this is not JSON")
    await robot.send(b"\x00\x01binary")
    await robot.send(json.dumps({"post_type": "message", "padding": "x" * (1024 * 1024 + 10)}))
    await robot.send(json.dumps({"time": 1, "self_id": SELF_ID, "post_type": "message",
                                 "message_type": "group", "group_id": [GROUP], "user_id": 111,
                                 "message": "@Vexlo 出题"}))
    await robot.send(json.dumps({"status": "ok", "retcode": 0, "data": None, "echo": "nobody"}))
    # The same connection still works, and everything above has been read by now.
    await robot.send(message_event(ALICE, text_segments("@Vexlo 0")))
    await robot.expect_group(text_segments("@Vexlo 出题|答案序号|跳过|0"))


async def second_half(robot, name_style):
    """A new question, a right answer from a member without card or nickname (whose send fails),
    the listing, the hint, a private chat."""
    await robot.send(message_event(BOB, text_segments("@Vexlo 跳过")))
    await robot.expect_group(text_segments(QUESTION))
    await robot.send(message_event(CAROL, [{"type": "at", "data": {"qq": str(SELF_ID)}},
                                           {"type": "text", "data": {"text": " Paris"}}]))
    await robot.expect_group(named(CAROL, ":回答正确！积分+1，1分， 成绩:100分", name_style),
                             answer="failed")
    await robot.send(message_event(ALICE, "@Vexlo 列表"))
    await robot.expect_group(text_segments(
        "分类问题标题如下\n\nCapitals 内容类型:1\n成语填空 内容类型:2\n"
        "发送@Vexlo 分类.内容类型序号，即可设置内容类型"))
    await robot.send(message_event(BOB, "@Vexlo 提示"))
    await robot.expect_group(text_segments("答案是:\nParis"))
    await robot.send(message_event(BOB, text_segments("@Vexlo 出题"), group=False))
    await robot.expect("send_private_msg", {"user_id": 222, "message": text_segments("Vexlo暂不支持私聊使用！")})


def read_score_book(path):
    sections, current = {}, None
    with open(path, encoding="gbk") as f:
        for line in f.read().splitlines():
            if line.startswith("["):
                current = sections.setdefault(line.strip("[]"), {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
    return sections


def check_score_book(path):
    book = read_score_book(path)
    check(book.get("用户积分") == {"111": "-1", "333": "1"}, f"points: {book.get('用户积分')}")
    check(book.get("正确题数") == {"333": "1"}, f"right answers: {book.get('正确题数')}")
    check(book.get("错误题数") == {"111": "1"}, f"wrong answers: {book.get('错误题数')}")
    check(book.get("群答案", {}).get(str(GROUP)) == "Paris", f"group answers: {book.get('群答案')}")


def check_log(log):
    check(TOKEN not in log, "the token appears in the log")
    for part in ("dropped a frame that is not JSON", "dropped a binary frame",
                 "dropped a frame longer than 1048576 bytes", "a group message without a \"group_id\"",
                 "a response to no action of ours (echo \"nobody\"",
                 "the implementation failed the reply to group 10001, sender 333",
                 "group 10001, sender 111: \" London\" -> reply of",
                 "private chat, sender 222: \" 出题\" -> reply of"):
        check(part in log, f"the log lacks: {part}")
    check(log.count("\" 出题\" -> reply") == 2, "a message not for Vexlo reached the plugin")


class Bridge:
    """The bridge as a child process, its standard error collected."""

    def __init__(self, args, work, extra):
        self.windows = args.vexlo.endswith(".exe")
        run = os.path.join(work, "试玩")
        os.makedirs(os.path.join(run, "plugin"))
        here = os.path.dirname(os.path.abspath(__file__))
        make_bank = os.path.join(here, "..", "..", "samples", "make_bank.sh")
        subprocess.run(["bash", make_bank, args.bank, os.path.join(run, "plugin", "Vexlo设置.ini")],
                       check=True)
        self.score_book = os.path.join(run, "plugin", "Vexlo积分.ini")
        if self.windows:
            shutil.copy(args.vexlo, run)
            shutil.copy(args.plugin, run)
            self.command = args.emulator + [os.path.join(run, os.path.basename(args.vexlo)), "onebot"]
        else:
            self.command = args.emulator + [args.vexlo, "onebot", "--dir", run, "--plugin", args.plugin]
        self.command += extra
        self.cwd = run
        self.log = ""

    async def start(self):
        env = dict(os.environ, VEXLO_ONEBOT_TOKEN=TOKEN)
        self.process = await asyncio.create_subprocess_exec(
            *self.command, cwd=self.cwd, env=env, stdin=subprocess.DEVNULL,
            stderr=asyncio.subprocess.PIPE)
        self.collector = asyncio.ensure_future(self._collect())

    async def _collect(self):
        while True:
            line = await self.process.stderr.readline()
            if not line:
                return
            text = line.decode("utf-8", "replace")
            self.log += text
            sys.stderr.write("  bridge| " + text)

    async def stop(self):
        """SIGTERM; natively the bridge must end by itself with status 0."""
        if self.process.returncode is None:
            self.process.send_signal(signal.SIGTERM)
        try:
            status = await asyncio.wait_for(self.process.wait(), WAIT)
        except asyncio.TimeoutError:
            self.process.kill()
            raise Failure("the bridge did not stop at SIGTERM")
        await self.collector
        if not self.windows:
            check(status == 0, f"the bridge ended with status {status}")
            check("stopped" in self.log, "the bridge did not log its stop")


async def play_connect(args, bridge):
    """The robot is the server; the bridge connects with the token."""
    attempts = []
    connections = asyncio.Queue()

    async def gate(path, headers):
        attempts.append(headers.get("Authorization"))
        if len(attempts) == 1:  # the first attempt fails: the bridge must try again
            return http.HTTPStatus.SERVICE_UNAVAILABLE, [], b"not yet\n"
        if headers.get("Authorization") != "Bearer " + TOKEN:
            return http.HTTPStatus.UNAUTHORIZED, [], b"unauthorized\n"
        return None

    async def handler(ws, path=None):
        robot = Robot(ws)
        await connections.put(robot)
        await ws.wait_closed()

    server = await websockets.serve(handler, "127.0.0.1", 0, process_request=gate, max_size=None)
    port = server.sockets[0].getsockname()[1]
    bridge.command += ["--connect", f"ws://127.0.0.1:{port}/"]
    await bridge.start()
    robot = await asyncio.wait_for(connections.get(), WAIT)
    check(attempts == ["Bearer " + TOKEN] * 2, f"attempts: {attempts}")
    await first_half(robot, args.name)
    await malformed_frames(robot)
    # The implementation drops the connection: the bridge comes back.
    await robot.ws.close()
    robot = await asyncio.wait_for(connections.get(), WAIT)
    await second_half(robot, args.name)
    await bridge.stop()
    if not bridge.windows:
        await asyncio.wait_for(robot.ws.wait_closed(), WAIT)
        check(robot.ws.close_code == 1000, f"closed with code {robot.ws.close_code}")
    server.close()
    await server.wait_closed()
    check("next attempt in 1 s" in bridge.log, "no log line for the failed attempt")


async def play_listen(args, bridge):
    """The robot connects to the bridge as a Universal client."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        port = s.getsockname()[1]
    bridge.command += ["--listen", f"127.0.0.1:{port}"]
    await bridge.start()
    url = f"ws://127.0.0.1:{port}/onebot/v11/ws"
    robot_headers = {"X-Self-ID": str(SELF_ID), "X-Client-Role": "Universal"}

    async def refused(uri, headers):
        try:
            ws = await websockets.connect(uri, extra_headers=headers)
        except websockets.InvalidStatusCode as e:
            return e.status_code
        await ws.close()
        return 101

    # Wait until the bridge listens (the safety net stops a bridge that never does).
    for _ in range(WAIT * 10):
        try:
            status = await refused(url, robot_headers)
            break
        except OSError:
            await asyncio.sleep(0.1)
    else:
        raise Failure("the bridge never listened")
    check(status == 401, f"a connection without token got {status}")
    check(await refused(url, dict(robot_headers, Authorization="Bearer wrong")) == 401,
          "a wrong token was not refused")
    check(await refused(url + "?access_token=wrong", robot_headers) == 401,
          "a wrong access_token was not refused")
    check(await refused(f"ws://127.0.0.1:{port}/other", dict(robot_headers, Authorization="Bearer " + TOKEN)) == 404,
          "another path was not refused")

    ws = await websockets.connect(url, extra_headers=dict(robot_headers, Authorization="Bearer " + TOKEN),
                                  max_size=None)
    robot = Robot(ws)
    await first_half(robot, args.name)
    await malformed_frames(robot)
    # A new connection of the same robot replaces the old one.
    ws2 = await websockets.connect(url + "?access_token=" + TOKEN, extra_headers=robot_headers,
                                   max_size=None)
    await asyncio.wait_for(ws.wait_closed(), WAIT)
    robot = Robot(ws2)
    await second_half(robot, args.name)
    await bridge.stop()
    await asyncio.wait_for(ws2.wait_closed(), WAIT)
    check(ws2.close_code == 1000, f"closed with code {ws2.close_code}")


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=("connect", "listen"), required=True)
    parser.add_argument("--name", choices=("card", "at"), default="card")
    parser.add_argument("--bank", required=True)
    parser.add_argument("--vexlo", required=True)
    parser.add_argument("--plugin", required=True)
    parser.add_argument("emulator", nargs="*")
    args = parser.parse_args()
    args.vexlo, args.plugin, args.bank = map(os.path.abspath, (args.vexlo, args.plugin, args.bank))
    work = tempfile.mkdtemp()
    try:
        extra = ["--name", args.name] if args.name != "card" else []
        bridge = Bridge(args, work, extra)
        try:
            if args.mode == "connect":
                await play_connect(args, bridge)
            else:
                await play_listen(args, bridge)
        finally:
            if getattr(bridge, "process", None) and bridge.process.returncode is None:
                bridge.process.kill()
                await bridge.process.wait()
        check_log(bridge.log)
        check_score_book(bridge.score_book)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"onebot {args.mode}: the game was played and scored as expected")


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
