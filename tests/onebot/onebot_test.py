#!/usr/bin/python3
"""A OneBot 11 implementation for the tests of `vexlo onebot`, written from the public standard and
imitating what NapCat, LLOneBot, Lagrange.OneBot, go-cqhttp and oicq-based robots really send.

It plays a robot in either mode: the WebSocket server that the bridge connects to (--mode connect)
or the client that connects to the bridge (--mode listen, reverse WebSocket). Over that connection
it plays a short game in a group, answers by quoting the robot's question (with the mention of the
robot, and without it as go-cqhttp's remove-reply-at sends it), sends a private message, a group
temporary chat, the robot's own message, an anonymous one, malformed frames and messages not for
Vexlo, checks the name and params of every action the bridge sends, and reads the score book
afterwards.
- connect: the first attempt is refused with HTTP 503, the next two are upgraded and then refused
  as NapCat refuses a wrong token (a failure frame with retcode 1403, then the close): the bridge
  must wait longer each time and log the reason once; later the robot drops the connection and the
  bridge must come back.
- listen: wrong tokens (go-cqhttp's "Token" scheme, Bearer, access_token) are refused with 401 and
  another path with 404, the paths NapCat and NoneBot users give are served, the game is played on
  a Universal connection that a new one replaces; a second robot on the same port plays in its own
  group over separate API and Event connections (go-cqhttp's token scheme), its replies on API only.
- attack (listen, POSIX): the bridge runs with a low limit of open descriptors while a local
  process holds idle connections and churns refused upgrades; the robot still plays a game scored
  exactly, and the log stays short.
- package: like listen, but the bridge is an installed `vexlo` that finds its plugin and sample
  bank by itself and reads every option from a config file (--config).
- config (POSIX): the config file's keys, a misspelt one, the command line over the file, and the
  warning for a token in a file that others may read.
In connect and listen modes two more groups then play interleaved, each group's question its own
(every right answer scored), and the worker of one of them is killed between two messages (POSIX):
the next message gets a new worker. More modes (natively; game also with a Windows build):
- shared: connect mode with --shared-instance: the same game, and the two groups meet the old
  host's one question (the second group's right answers are refused as repeats).
- game: connect mode with the game rules (--answer-time 2 --auto-next --stop-after 2 --hints 1
  --admin-only select) and the robot's default pace of sends: a scored answer and the next question,
  letter hints, the reveal, the stop, a late answer that gets no reply, the leaderboard with the
  cards of get_group_member_list, the category selection refused to a member and done for an admin.
- rundir: two bridges (each with its robot and group) and a `vexlo chat` on one run directory, all
  scoring by turns at once: every answer acknowledged is in the score book, and each sender's points
  are its right answers minus its wrong ones.

Usage: onebot_test.py --mode connect|listen|attack|config|shared|game|rundir --bank BANK.utf8.ini
                      --vexlo VEXLO --plugin PLUGIN
                      [-- EMULATOR...]
       onebot_test.py --mode package --vexlo /usr/bin/vexlo
A VEXLO ending in .exe is a Windows build: it is copied with the plugin into a fresh folder (the
plugin keeps its files beside the executable there) and run with EMULATOR.
Needs Debian's python3-websockets (10.x).
"""
import argparse
import asyncio
import http
import itertools
import json
import os
import re
import resource
import shutil
import signal
import socket
import subprocess
import sys
import tempfile

import websockets

SELF_ID = 10000
GROUP = 10001
ROBOT2, GROUP2 = 20000, 20001  # a second robot on the same --listen, in a group of its own
TOKEN = "t0ken-Is-s3cret"
WAIT = 120  # seconds: a safety net for a stuck bridge, never a measurement

ALICE = dict(user_id=111, card="爱丽丝", nickname="alice")
BOB = dict(user_id=222, card="", nickname="Bob")
CAROL = dict(user_id=333)  # neither card nor nickname
DAVE = dict(user_id=444, nickname="Dave")
EVE = dict(user_id=555, card="Eve")
FRANK = dict(user_id=666, card="Frank")
ANONYMOUS = dict(user_id=80000000, nickname="匿名消息")
# Two more groups that play interleaved, each with a member of its own.
GROUP_A, GROUP_B = 30001, 30002
ZHANG = dict(user_id=701, card="小张")
WANG = dict(user_id=702, card="小王")
ROUNDS = 3
# The robot's default pace of sends (a post a second) is for real chats; the scenarios that time
# nothing turn it off.
PACE_OFF = ["--send-interval", "0", "--send-rate", "0"]

# Message ids of the robot's sends, as NapCat gives them (negative numbers are common there).
MESSAGE_IDS = itertools.count(-2000, -1)

QUESTION = "Capitals\n1.Capital of France?"


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


def text_segments(text):
    return [{"type": "text", "data": {"text": text}}]


def message_event(member, message, group=True, self_id=SELF_ID, group_id=GROUP, texts=False, role=None,
                  **extra):
    """A message event; `texts` gives the ids as decimal texts, as some implementations do; `role`
    is the sender's role in the group."""
    event = {
        "time": 1700000000, "self_id": self_id, "post_type": "message",
        "message_type": "group" if group else "private",
        "sub_type": "normal" if group else "friend", "message_id": 1,
        "user_id": member["user_id"], "message": message, "raw_message": "", "font": 0,
        "sender": {k: v for k, v in member.items() if k in ("card", "nickname")},
    }
    if group:
        event["group_id"] = group_id
    if role:
        event["sender"]["role"] = role
    if texts:
        for key in ("self_id", "user_id", "group_id"):
            if key in event:
                event[key] = str(event[key])
    event.update(extra)
    return json.dumps(event, ensure_ascii=False)


def quote(message_id, *rest):
    """A reply as QQ's reply button makes it: the quote first, then what follows."""
    return [{"type": "reply", "data": {"id": message_id}}] + list(rest)


def at(qq):
    return {"type": "at", "data": {"qq": str(qq)}}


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

    async def expect(self, action, params, answer="ok", data=None):
        """Checks the next action and answers it (with `data` when given); returns the message id
        given to a send."""
        got = await asyncio.wait_for(self.actions.get(), WAIT)
        check(got.get("action") == action, f"expected {action}, got {got}")
        check(got.get("params") == params, f"expected params {params}, got {got.get('params')}")
        check(isinstance(got.get("echo"), str) and got["echo"], f"no echo in {got}")
        message_id = next(MESSAGE_IDS)
        if answer == "ok":
            reply = {"status": "ok", "retcode": 0,
                     "data": {"message_id": message_id} if data is None else data,
                     "message": "", "wording": "", "echo": got["echo"]}
        else:
            reply = {"status": "failed", "retcode": 100, "msg": "muted", "wording": "muted",
                     "echo": got["echo"]}
        await self.ws.send(json.dumps(reply))
        return message_id

    async def expect_group(self, segments, answer="ok", group=GROUP):
        return await self.expect("send_group_msg", {"group_id": group, "message": segments}, answer)

    def check_idle(self, what):
        check(self.actions.empty(), f"{what} received an action: {self.actions._queue}")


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
    # An escape sequence in a member's text reaches the log escaped, never the terminal.
    await robot.send(message_event(ALICE, text_segments("@Vexlo London\x1b[2J")))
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


async def quoted_round(robot, name_style, events=None):
    """Answers by quoting the question, then what never reaches the plugin. `events` is the
    connection that carries events when it is not `robot` (split API/Event connections)."""
    events = events or robot
    await events.send(message_event(ALICE, text_segments("@Vexlo 出题")))
    question = await robot.expect_group(text_segments(QUESTION))
    # QQ's reply button: the quote, the mention of the quoted robot, the text (ids as texts).
    await events.send(message_event(DAVE, quote(str(question), at(SELF_ID), {"type": "text", "data": {"text": " Paris"}}),
                                    texts=True, message_format="array"))
    await robot.expect_group(named(DAVE, ":回答正确！积分+1，1分， 成绩:100分", name_style))
    await events.send(message_event(BOB, text_segments("@Vexlo 出题")))
    question = await robot.expect_group(text_segments(QUESTION))
    # Not for Vexlo: a quote of a member's message, the robot's own message as Lagrange.OneBot
    # (IgnoreSelf false) and oicq report it, an anonymous member.
    await events.send(message_event(BOB, f"[CQ:reply,id={question - 1000}] Paris"))
    await events.send(message_event(dict(user_id=SELF_ID, nickname="Vexlo"), text_segments("@Vexlo 出题")))
    await events.send(message_event(ANONYMOUS, text_segments("@Vexlo Paris"), sub_type="anonymous",
                                    anonymous={"id": 5, "name": "匿名", "flag": "x"}))
    # go-cqhttp with remove-reply-at: only the quote of the robot's question, in CQ-code form.
    await events.send(message_event(EVE, f"[CQ:reply,id={question}]Paris"))
    await robot.expect_group(named(EVE, ":回答正确！积分+1，1分， 成绩:100分", name_style))
    # A group temporary chat is a private chat; its reply names the group it came through.
    await events.send(message_event(CAROL, "@Vexlo 出题", group=False, sub_type="group",
                                    sender={"user_id": CAROL["user_id"], "group_id": GROUP}))
    await robot.expect("send_private_msg", {"user_id": CAROL["user_id"], "group_id": GROUP,
                                            "message": text_segments("Vexlo暂不支持私聊使用！")})


async def kill_worker(bridge, group):
    """Kills the worker of `group` (its number from the bridge's log) and waits until it has ended;
    returns its process id."""
    started = re.compile(rf"group {group}: started worker (\d+)")
    for _ in range(WAIT * 10):
        found = started.findall(bridge.log)
        if found:
            break
        await asyncio.sleep(0.1)
    else:
        raise Failure(f"no worker of group {group} in the log")
    pid = int(found[-1])
    os.kill(pid, signal.SIGKILL)
    for _ in range(WAIT * 10):
        try:
            with open(f"/proc/{pid}/stat") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return pid
        except FileNotFoundError:
            return pid
        await asyncio.sleep(0.1)
    raise Failure(f"the worker {pid} did not end")


async def two_groups(robot, bridge, name_style, shared=False):
    """Two groups play interleaved: each posts its question, then each answers it right. With an
    instance per group every right answer is scored; with one shared instance the first answer
    closes the one question, and the second group's answer is refused as a repeat. After the first
    round the worker of the first group is killed (natively): its next message gets a new worker,
    and the game goes on."""
    for n in range(1, ROUNDS + 1):
        for member, group in ((ZHANG, GROUP_A), (WANG, GROUP_B)):
            await robot.send(message_event(member, text_segments("@Vexlo 出题"), group_id=group))
            await robot.expect_group(text_segments(QUESTION), group=group)
        await robot.send(message_event(ZHANG, text_segments("@Vexlo Paris"), group_id=GROUP_A))
        await robot.expect_group(named(ZHANG, f":回答正确！积分+1，{n}分， 成绩:100分", name_style), group=GROUP_A)
        await robot.send(message_event(WANG, text_segments("@Vexlo Paris"), group_id=GROUP_B))
        if shared:
            await robot.expect_group(named(WANG, ":请勿重复答题！", name_style), group=GROUP_B)
        else:
            await robot.expect_group(named(WANG, f":回答正确！积分+1，{n}分， 成绩:100分", name_style),
                                     group=GROUP_B)
        if n == 1 and not shared and not bridge.windows:
            bridge.killed = await kill_worker(bridge, GROUP_A)


def check_two_groups_log(bridge, shared):
    log = bridge.log
    if shared:
        check("started worker" not in log, "a worker was started with --shared-instance")
    elif bridge.windows:
        check(f"group {GROUP_A}: started worker" in log and f"group {GROUP_B}: started worker" in log,
              "the two groups did not get workers of their own")
    else:
        check(f"group {GROUP_A}: worker {bridge.killed} had ended (killed by signal 9); a new one takes "
              "the next message" in log, "the killed worker was not noticed")
        check(len(re.findall(rf"group {GROUP_A}: started worker", log)) == 2,
              "the group of the killed worker did not get a new one")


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


def check_score_book(path, second_robot=False, two_groups=None):
    """`two_groups`: "own" or "shared" when the two groups played, with instances of their own or
    one shared instance."""
    book = read_score_book(path)
    points = {"111": "-1", "333": "1", "444": "1", "555": "1"}
    right = {"333": "1", "444": "1", "555": "1"}
    answers = {str(GROUP): "Paris"}
    if second_robot:
        points["666"] = right["666"] = "1"
        answers[str(GROUP2)] = "Paris"
    if two_groups:
        points["701"] = right["701"] = str(ROUNDS)
        if two_groups == "own":
            points["702"] = right["702"] = str(ROUNDS)
        answers[str(GROUP_A)] = answers[str(GROUP_B)] = "Paris"
    check(book.get("用户积分") == points, f"points: {book.get('用户积分')}")
    check(book.get("正确题数") == right, f"right answers: {book.get('正确题数')}")
    check(book.get("错误题数") == {"111": "1"}, f"wrong answers: {book.get('错误题数')}")
    check(book.get("群答案") == answers, f"group answers: {book.get('群答案')}")


def check_log(log, draws=5):
    """`draws`: the messages " 出题" that reached the plugin."""
    check(TOKEN not in log, "the token appears in the log")
    for part in ("dropped a frame that is not JSON", "dropped a binary frame",
                 "dropped a frame longer than 1048576 bytes", "a group message without a \"group_id\"",
                 "a response to no action of ours (echo \"nobody\"",
                 "the implementation failed the reply to group 10001, sender 333",
                 "group 10001, sender 111: \" London\\x1b[2J\" -> reply of",
                 "private chat, sender 222: \" 出题\" -> reply of",
                 "private chat, sender 333: \" 出题\" -> reply of",
                 "group 10001, sender 555: \"Paris\" -> reply of"):
        check(part in log, f"the log lacks: {part}")
    check(log.count("\" 出题\" -> reply") == draws, "a message not for Vexlo reached the plugin")
    check(f"sender {SELF_ID}:" not in log and "sender 80000000:" not in log,
          "the robot's own or an anonymous message reached the plugin")
    # (Windows programs end their lines with CR LF.)
    control = re.search(r".{0,40}[\x00-\x08\x0b-\x1f\x7f].{0,10}", log.replace("\r\n", "\n"))
    check(not control, f"the log holds control characters: {control and control.group(0)!r}")


class Bridge:
    """The bridge as a child process, its standard error collected."""

    def __init__(self, args, work, extra, descriptors=None, run=None):
        """`run`: the run directory of another bridge to share (none: a new one in `work`)."""
        self.windows = args.vexlo.endswith(".exe")
        self.killed = None
        shared_run = run is not None
        run = run or os.path.join(work, "试玩")
        os.makedirs(os.path.join(run, "plugin"), exist_ok=True)
        self.score_book = os.path.join(run, "plugin", "Vexlo积分.ini")
        self.run = run
        self.descriptors = descriptors
        self.env = dict(os.environ, VEXLO_ONEBOT_TOKEN=TOKEN)
        self.cwd = run
        self.log = ""
        if args.mode == "package":
            # The installed vexlo finds its plugin and the sample bank itself; the options come
            # from a config file: the installed one, with the token and the run directory added,
            # readable by its owner only (the token is in it), and the port from the command line.
            self.env.pop("VEXLO_ONEBOT_TOKEN")
            config = os.path.join(work, "onebot.conf")
            with open("/etc/vexlo/onebot.conf", encoding="utf-8") as f:
                shipped = f.read()
            with open(config, "w", encoding="utf-8") as f:
                f.write(shipped + f'\ntoken = "{TOKEN}"\ndir = "{run}"\n')
            os.chmod(config, 0o600)
            self.command = [args.vexlo, "onebot", "--config", config] + extra
            return
        here = os.path.dirname(os.path.abspath(__file__))
        make_bank = os.path.join(here, "..", "..", "samples", "make_bank.sh")
        self.bank = os.path.join(run, "plugin", "Vexlo设置.ini")
        if not shared_run:
            subprocess.run(["bash", make_bank, args.bank, self.bank], check=True)
        if self.windows:
            shutil.copy(args.vexlo, run)
            shutil.copy(args.plugin, run)
            self.command = args.emulator + [os.path.join(run, os.path.basename(args.vexlo)), "onebot"]
        else:
            self.command = args.emulator + [args.vexlo, "onebot", "--dir", run, "--plugin", args.plugin]
        self.command += extra

    def _limit(self):
        resource.setrlimit(resource.RLIMIT_NOFILE, (self.descriptors, self.descriptors))

    async def start(self):
        self.process = await asyncio.create_subprocess_exec(
            *self.command, cwd=self.cwd, env=self.env, stdin=subprocess.DEVNULL,
            stderr=asyncio.subprocess.PIPE, preexec_fn=self._limit if self.descriptors else None)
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


async def play_connect(args, bridge, shared=False):
    """The robot is the server; the bridge connects with the token. `shared`: the bridge runs with
    --shared-instance."""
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
        if len(attempts) in (2, 3):
            # NapCat's and LLOneBot's refusal of a wrong token: the upgrade succeeds, a failure
            # frame follows, then the close.
            await ws.send(json.dumps({"status": "failed", "retcode": 1403, "data": None,
                                      "message": "token验证失败", "wording": "token验证失败",
                                      "echo": None}, ensure_ascii=False))
            await ws.close()
            return
        robot = Robot(ws)
        await connections.put(robot)
        await ws.wait_closed()

    server = await websockets.serve(handler, "127.0.0.1", 0, process_request=gate, max_size=None)
    port = server.sockets[0].getsockname()[1]
    bridge.command += ["--connect", f"ws://127.0.0.1:{port}/"]
    await bridge.start()
    robot = await asyncio.wait_for(connections.get(), WAIT)
    check(attempts == ["Bearer " + TOKEN] * 4, f"attempts: {attempts}")
    await first_half(robot, args.name)
    await malformed_frames(robot)
    # The implementation drops the connection: the bridge comes back.
    await robot.ws.close()
    robot = await asyncio.wait_for(connections.get(), WAIT)
    await second_half(robot, args.name)
    await quoted_round(robot, args.name)
    await two_groups(robot, bridge, args.name, shared)
    await bridge.stop()
    check_two_groups_log(bridge, shared)
    if not bridge.windows:
        await asyncio.wait_for(robot.ws.wait_closed(), WAIT)
        check(robot.ws.close_code == 1000, f"closed with code {robot.ws.close_code}")
    server.close()
    await server.wait_closed()
    log = bridge.log
    check("next attempt in 1 s" in log, "no log line for the failed attempt")
    # The refused attempts count as failures (the waits grow), and their reason is logged once.
    check(log.count("retcode 1403") == 1, "the refusal was not logged exactly once")
    check("token验证失败" in log and "next attempt in 2 s" in log, "the refusal's line is not as expected")
    check("works again after 3 failed attempts" in log, "the refused attempts did not count as failures")


async def connect_robot(url, headers, token=None):
    """A robot's connection, retried while the bridge does not answer (a safety net, no timing)."""
    for _ in range(WAIT * 10):
        try:
            return await websockets.connect(url, extra_headers=headers, max_size=None,
                                            open_timeout=WAIT)
        except (OSError, asyncio.TimeoutError, websockets.InvalidHandshake):
            await asyncio.sleep(0.1)
    raise Failure("the robot could not connect")


async def status_of(uri, headers):
    try:
        ws = await websockets.connect(uri, extra_headers=headers, open_timeout=WAIT)
    except websockets.InvalidStatusCode as e:
        return e.status_code
    await ws.close()
    return 101


async def wait_for_listening(url, headers):
    """Waits until the bridge listens (the safety net stops a bridge that never does)."""
    for _ in range(WAIT * 10):
        try:
            return await status_of(url, headers)
        except (OSError, asyncio.TimeoutError):
            await asyncio.sleep(0.1)
    raise Failure("the bridge never listened")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


async def play_listen(args, bridge):
    """The robot connects to the bridge as a Universal client, a second robot with API and Event
    connections."""
    port = free_port()
    bridge.command += ["--listen", f"127.0.0.1:{port}"]
    await bridge.start()
    base = f"ws://127.0.0.1:{port}"
    url = base + "/onebot/v11/ws"
    robot_headers = {"X-Self-ID": str(SELF_ID), "X-Client-Role": "Universal"}

    # go-cqhttp's scheme with a wrong token; the refusal says which scheme came, never the token.
    status = await wait_for_listening(url, dict(robot_headers, Authorization="Token wrong"))
    check(status == 401, f"a wrong Token got {status}")
    for headers, target in ((robot_headers, url), (dict(robot_headers, Authorization="Bearer wrong"), url),
                            (robot_headers, url + "?access_token=wrong")):
        check(await status_of(target, headers) == 401, f"no or a wrong token was not refused: {headers} {target}")
    check(await status_of(url, dict(robot_headers, Authorization="Bearer " + TOKEN, **{"X-Client-Role": "Eventful"})) == 400,
          "an unknown role was not refused")
    # The paths NapCat (none) and NoneBot users give are served; the token in go-cqhttp's scheme.
    token_scheme = dict(robot_headers, Authorization="Token " + TOKEN)
    for path in ("", "/", "/onebot/v11/ws/", "/onebot/v11", "/onebot/v11/"):
        check(await status_of(base + path, token_scheme) == 101, f"the path {path!r} was not served")
    check(await status_of(base + "/other", token_scheme) == 404, "another path was not refused")

    ws = await websockets.connect(url, extra_headers=dict(robot_headers, Authorization="Bearer " + TOKEN),
                                  max_size=None, open_timeout=WAIT)
    robot = Robot(ws)
    await first_half(robot, args.name)
    await malformed_frames(robot)
    # A new connection of the same robot replaces the old one.
    ws2 = await websockets.connect(url + "?access_token=" + TOKEN, extra_headers=robot_headers,
                                   max_size=None, open_timeout=WAIT)
    await asyncio.wait_for(ws.wait_closed(), WAIT)
    robot = Robot(ws2)
    await second_half(robot, args.name)

    # A second robot on the same port, as go-cqhttp's api:/event: URLs and Lagrange's
    # UseUniversalClient false connect: two connections, events on one, actions on the other.
    def second(role):
        return {"X-Self-ID": str(ROBOT2), "X-Client-Role": role, "Authorization": "Token " + TOKEN}
    api = Robot(await websockets.connect(url, extra_headers=second("API"), max_size=None, open_timeout=WAIT))
    event = Robot(await websockets.connect(base + "/", extra_headers=second("Event"), max_size=None, open_timeout=WAIT))
    await event.send(message_event(FRANK, text_segments("@Vexlo 跳过"), self_id=ROBOT2, group_id=GROUP2))
    await api.expect_group(text_segments(QUESTION), group=GROUP2)
    # Meanwhile the first robot is served in its own group, each reply through its own robot.
    await robot.send(message_event(ALICE, text_segments("@Vexlo 0")))
    await robot.expect_group(text_segments("@Vexlo 出题|答案序号|跳过|0"))
    # A new Event connection replaces the old one only: replies still go out on API.
    event2 = Robot(await websockets.connect(url, extra_headers=second("Event"), max_size=None, open_timeout=WAIT))
    await asyncio.wait_for(event.ws.wait_closed(), WAIT)
    await event2.send(message_event(FRANK, quote("1", at(ROBOT2), {"type": "text", "data": {"text": "Paris"}}),
                                    self_id=ROBOT2, group_id=GROUP2))
    await api.expect_group(named(FRANK, ":回答正确！积分+1，1分， 成绩:100分", args.name), group=GROUP2)
    await quoted_round(robot, args.name)
    await two_groups(robot, bridge, args.name)
    event.check_idle("the Event connection")
    event2.check_idle("the new Event connection")
    robot.check_idle("the first robot")

    await bridge.stop()
    await asyncio.wait_for(ws2.wait_closed(), WAIT)
    check(ws2.close_code == 1000, f"closed with code {ws2.close_code}")
    log = bridge.log
    check("refused a connection from 127.0.0.1 with HTTP 401: it carries no or a wrong token (it "
          "offered an Authorization header with the scheme Token)" in log, "no refusal line for the Token scheme")
    # The other refusals are counted into summary lines (one, unless the test outlasts a minute),
    # which name the last one: the 404, with the path asked for and the paths served.
    counted = sum(int(n) for n in re.findall(r"refused (\d+) more connection requests?", log))
    whole = len(re.findall(r"vexlo onebot: refused a connection from", log))
    check(counted + whole == 6, f"{counted + whole} refusals in the log, not 6")
    check("with HTTP 404: it asks for the path /other; this bridge serves /onebot/v11/ws, "
          "/onebot/v11 or /" in log, "no line for the refused path")
    check(f"robot {ROBOT2} (API connection) connected" in log and f"robot {ROBOT2} (Event connection) connected again" in log,
          "the second robot's connections were not logged by role")
    check_two_groups_log(bridge, False)


async def play_attack(args, bridge):
    """A robot plays while a local process without the token holds idle connections and churns
    refused upgrades against a bridge with few descriptors."""
    port = free_port()
    bridge.command += ["--listen", f"127.0.0.1:{port}"]
    await bridge.start()
    url = f"ws://127.0.0.1:{port}/onebot/v11/ws"
    robot_headers = {"X-Self-ID": str(SELF_ID), "Authorization": "Bearer " + TOKEN}
    check(await wait_for_listening(url, {"X-Self-ID": "1"}) == 401, "no token was not refused")

    idle, refused, done, pressure = [], [0], asyncio.Event(), asyncio.Event()

    async def hold_idle():
        """Keeps opening idle connections, the oldest closed beyond IDLE_CONNECTIONS, so that the
        bridge always has more to accept than it can hold."""
        opened = 0
        while not done.is_set() and opened < IDLE_LIMIT:
            try:
                idle.append(await asyncio.open_connection("127.0.0.1", port))
                opened += 1
                if opened == IDLE_CONNECTIONS:
                    pressure.set()
            except OSError:
                await asyncio.sleep(0)
            if len(idle) > IDLE_CONNECTIONS:
                idle.pop(0)[1].close()

    async def churn():
        request = (f"GET /onebot/v11/ws HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
                   "Sec-WebSocket-Version: 13\r\nAuthorization: Bearer wrong\r\n\r\n").encode()
        while not done.is_set() and refused[0] < CHURN_LIMIT:
            try:
                reader, writer = await asyncio.open_connection("127.0.0.1", port)
                writer.write(request)
                status = await asyncio.wait_for(reader.read(12), WAIT)
                if status.startswith(b"HTTP/1.1 401"):
                    refused[0] += 1
                writer.close()
            except (OSError, asyncio.TimeoutError):
                await asyncio.sleep(0)

    churners = [asyncio.ensure_future(hold_idle())] + [asyncio.ensure_future(churn()) for _ in range(4)]
    await asyncio.wait_for(pressure.wait(), WAIT)
    robot = Robot(await connect_robot(url, robot_headers))
    # A full game while the churn goes on: every answer judged as it should be.
    await first_half(robot, args.name)
    await malformed_frames(robot)
    await second_half(robot, args.name)
    await quoted_round(robot, args.name)
    done.set()
    await asyncio.gather(*churners)
    for reader, writer in idle:
        writer.close()
    await bridge.stop()
    log = bridge.log
    check(refused[0] > 0, "no upgrade was refused")
    counted = sum(int(n) for n in re.findall(r"refused (\d+) more connection requests?", log))
    check(counted + 1 >= refused[0], f"{refused[0]} refusals, {counted + 1} in the log")
    lines = log.count("\n")
    check(lines < 100, f"the log has {lines} lines")


async def play_package(args, bridge):
    """The installed vexlo from its config file: a question from the sample bank, its answer shown
    by the hint, then answered right and scored."""
    port = free_port()
    bridge.command += ["--listen", f"127.0.0.1:{port}"]
    await bridge.start()
    url = f"ws://127.0.0.1:{port}/onebot/v11/ws"
    check(await wait_for_listening(url, {"X-Self-ID": str(SELF_ID)}) == 401, "no token was not refused")
    robot = Robot(await connect_robot(url, {"X-Self-ID": str(SELF_ID), "Authorization": "Token " + TOKEN}))
    await robot.send(message_event(ALICE, text_segments("@Vexlo 出题")))
    got = await asyncio.wait_for(robot.actions.get(), WAIT)
    check(got.get("action") == "send_group_msg", f"no question: {got}")
    await robot.send(message_event(ALICE, text_segments("@Vexlo 提示")))
    got = await asyncio.wait_for(robot.actions.get(), WAIT)
    hint = got["params"]["message"][0]["data"]["text"]
    check(hint.startswith("答案是:\n"), f"no hint: {hint}")
    await robot.send(message_event(BOB, text_segments("@Vexlo " + hint[len("答案是:\n"):])))
    await robot.expect_group(named(BOB, ":回答正确！积分+1，1分， 成绩:100分", "card"))
    await bridge.stop()
    book = read_score_book(bridge.score_book)
    check(book.get("用户积分") == {"222": "1"}, f"points: {book.get('用户积分')}")
    check("Put the sample question bank at" in bridge.log, "the sample bank was not found")


async def play_config(args, bridge):
    """The config file: a misspelt key stops the bridge, a token in a file that others may read is
    warned of, the command line overrides the file."""
    config = os.path.join(bridge.run, "..", "onebot.conf")

    async def run(text, mode, *extra):
        with open(config, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(config, mode)
        process = await asyncio.create_subprocess_exec(
            *bridge.command, "--config", config, *extra, cwd=bridge.cwd, stdin=subprocess.DEVNULL,
            stderr=asyncio.subprocess.PIPE, env=dict(os.environ, VEXLO_ONEBOT_TOKEN=""))
        _, errors = await asyncio.wait_for(process.communicate(), WAIT)
        return process.returncode, errors.decode("utf-8", "replace")

    # A listen address that cannot be served ends the bridge once the file was taken.
    unusable = '# a comment\nlisten = "256.0.0.1:6700"\ntoken = "%s"\nquiet = false\n' % TOKEN
    status, log = await run(unusable, 0o644)
    check(status == 1 and "cannot listen on ws://256.0.0.1:6700/onebot/v11/ws" in log, f"the file was not taken: {log}")
    check("holds the token and other users may read it (chmod 600 it)" in log, f"no warning: {log}")
    check(TOKEN not in log, "the token appears in the log")
    status, log = await run(unusable, 0o600)
    check(status == 1 and "holds the token" not in log, f"a warning for a private file: {log}")
    status, log = await run(unusable, 0o600, "--listen", "256.0.0.2:1")
    check("cannot listen on ws://256.0.0.2:1/onebot/v11/ws" in log, f"the command line did not win: {log}")
    status, log = await run('lisen = "127.0.0.1:6700"\n', 0o600)
    check(status == 1 and "the config file" in log and "lisen" in log, f"a misspelt key was taken: {log}")
    # The keys of the instances and of the game rules (a word in UTF-8, as the file is).
    rules = unusable + ('shared-instance = true\nanswer-time = 30\nhints = 2\nauto-next = true\n'
                        'admin-only = "select,hint"\nadmins = "1,2"\nrank-word = "名次"\nme-word = ""\n'
                        'send-interval = 0\nsend-rate = 20\nsend-stale = 0\nlenient = true\n'
                        'worker-idle = 5\nmax-workers = 8\nverbose-game = true\nstop-after = 4\n')
    status, log = await run(rules, 0o600)
    for line in ("one plugin instance for every chat, in this process",
                 "game rules: time limit: 30 s a question, then the answer is posted, and the next "
                 "question is drawn (stops after 4 unanswered in a row)",
                 "game rules: letter hints: 2 within the time limit",
                 "game rules: leaderboard: 名次 (whole book: 名次 全部)",
                 "game rules: admin only: select,hint (owner, admin, ids 1,2)",
                 "game rules: paced sends: at most 20 posts a minute",
                 "game rules: lenient answers", "game rules: verbose: late answers are told so"):
        check(line in log, f"the log lacks {line!r}: {log}")
    check("own record" not in log and "between posts" not in log and "is dropped" not in log,
          f"a rule that the file turned off is on: {log}")
    status, log = await run(unusable.replace("quiet = false", "worker-idle = 2.5\nmax-workers = 3"), 0o600)
    check("each group its own plugin instance (a worker process; at most 3, each ended after 2.5 min "
          "without a message), private chats one" in log, f"the instance keys were not taken: {log}")


async def serve_robot():
    """A robot as a WebSocket server that takes each connection of a bridge as it comes: returns the
    server, its URL and a queue of the connections (as Robots)."""
    connections = asyncio.Queue()

    async def handler(ws, path=None):
        await connections.put(Robot(ws))
        await ws.wait_closed()

    server = await websockets.serve(handler, "127.0.0.1", 0, max_size=None)
    return server, f"ws://127.0.0.1:{server.sockets[0].getsockname()[1]}/", connections


async def play_game(args, bridge):
    """The game rules through the bridge, at the robot's default pace of sends. The bridge's clock is
    real, so the test waits for what the rules post by themselves; it never looks at durations."""
    server, url, connections = await serve_robot()
    bridge.command += ["--connect", url, "--answer-time", "2", "--auto-next", "--stop-after", "2",
                       "--hints", "1", "--admin-only", "select"]
    await bridge.start()
    robot = await asyncio.wait_for(connections.get(), WAIT)
    await robot.send(message_event(ALICE, text_segments("@Vexlo 出题")))
    await robot.expect_group(text_segments(QUESTION))
    await robot.send(message_event(ALICE, text_segments("@Vexlo Paris")))
    await robot.expect_group(named(ALICE, ":回答正确！积分+1，1分， 成绩:100分", "card"))
    # The next question follows the scored answer; nobody answers it, nor the one after it.
    for _ in range(2):
        await robot.expect_group(text_segments(QUESTION))
        await robot.expect_group(text_segments("提示：P____"))
        await robot.expect_group(text_segments("时间到！本题答案：Paris"))
    await robot.expect_group(text_segments("连续2题无人作答，自动出题已停止。发“@Vexlo 出题”重新开始"))
    # A late answer gets no reply: the next action answers the message after it.
    await robot.send(message_event(BOB, text_segments("@Vexlo Paris")))
    await robot.send(message_event(BOB, text_segments("@Vexlo 0")))
    await robot.expect_group(text_segments("@Vexlo 出题|答案序号|跳过|0"))
    # The leaderboard, with the cards of the member list (a member without a card by nickname).
    await robot.send(message_event(BOB, text_segments("@Vexlo 排行榜")))
    await robot.expect("get_group_member_list", {"group_id": GROUP}, data=[
        {"group_id": GROUP, "user_id": 111, "nickname": "alice", "card": "爱丽丝", "role": "member"},
        {"group_id": GROUP, "user_id": 222, "nickname": "Bob", "card": "", "role": "member"}])
    await robot.expect_group(text_segments("本群排行榜\n1. 爱丽丝 1分"))
    # The category selection: refused to a member, done for an admin.
    await robot.send(message_event(DAVE, text_segments("@Vexlo 分类.2"), role="member"))
    await robot.expect_group(text_segments("只有群主和管理员可以切换分类"))
    check(read_score_book(bridge.bank)["内容类型"]["类型"] == "1", "a member's selection was carried out")
    await robot.send(message_event(FRANK, text_segments("@Vexlo 分类.2"), role="admin"))
    await robot.expect_group(text_segments("内容类型已配置成功"))
    check(read_score_book(bridge.bank)["内容类型"]["类型"] == "2", "an admin's selection was not carried out")
    robot.check_idle("the robot")
    await bridge.stop()
    server.close()
    await server.wait_closed()
    book = read_score_book(bridge.score_book)
    check(book.get("用户积分") == {"111": "1"}, f"points: {book.get('用户积分')}")
    for part in ("group 10001, sender 222: \" Paris\" -> not passed: the question is over",
                 "group 10001, sender 222: \" 排行榜\" -> answered by the host: the leaderboard",
                 "group 10001, sender 444: \" 分类.2\" -> refused: only admins may select the category",
                 "group 10001: no automatic question after 2 unanswered in a row",
                 "game rules: time limit: 2 s a question"):
        check(part in bridge.log, f"the log lacks: {part}")


def write_big_score_book(path, senders=2000):
    """A score book of `senders` other senders, so that each call takes a while."""
    lines = []
    for section in ("用户积分", "正确题数", "错误题数", "用户等级"):
        lines.append(f"[{section}]")
        lines += [f"{3000000 + n}=1" for n in range(senders)]
    with open(path, "w", encoding="gbk", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


RUNDIR_ROUNDS = 40


async def play_rundir(args, bridge):
    """Two bridges and a `vexlo chat` on one run directory, all scoring by turns at once, each as
    its own sender in its own group: draw, then answer (every third answer wrong)."""
    write_big_score_book(bridge.score_book)
    second = Bridge(args, os.path.join(os.path.dirname(bridge.run), "second"), PACE_OFF, run=bridge.run)
    servers, robots = [], []
    for each in (bridge, second):
        server, url, connections = await serve_robot()
        each.command += ["--connect", url]
        await each.start()
        servers.append(server)
        robots.append(await asyncio.wait_for(connections.get(), WAIT))

    def answer(n):
        return "London" if n % 3 == 2 else "Paris"

    async def play(robot, member, group):
        right = wrong = 0
        for n in range(RUNDIR_ROUNDS):
            await robot.send(message_event(member, text_segments("@Vexlo 出题"), group_id=group))
            await robot.expect_group(text_segments(QUESTION), group=group)
            await robot.send(message_event(member, text_segments("@Vexlo " + answer(n)), group_id=group))
            got = await asyncio.wait_for(robot.actions.get(), WAIT)
            await robot.ws.send(json.dumps({"status": "ok", "retcode": 0, "data": {"message_id": 1},
                                            "echo": got["echo"]}))
            text = got["params"]["message"][0]["data"]["text"]
            right += "回答正确" in text
            wrong += "回答错误" in text
        return right, wrong

    script = "/sender 333\n/group 10003\n" + "".join(
        f"出题\n{answer(n)}\n" for n in range(RUNDIR_ROUNDS))
    chat = await asyncio.create_subprocess_exec(
        args.vexlo, "chat", "--plugin", args.plugin, "--dir", bridge.run, stdin=subprocess.PIPE,
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=bridge.run)
    results = await asyncio.wait_for(asyncio.gather(
        play(robots[0], ALICE, GROUP), play(robots[1], BOB, GROUP2),
        chat.communicate(script.encode())), WAIT * 5)
    output = results[2][0].decode()
    acknowledged = {"111": results[0], "222": results[1],
                    "333": (output.count("回答正确"), output.count("回答错误"))}
    for each in (bridge, second):
        await each.stop()
    for server in servers:
        server.close()
        await server.wait_closed()
    book = read_score_book(bridge.score_book)
    for sender, (right, wrong) in acknowledged.items():
        stored = [book.get(section, {}).get(sender) for section in ("用户积分", "正确题数", "错误题数")]
        print(f"sender {sender}: acknowledged {right} right and {wrong} wrong; stored points, right, "
              f"wrong: {stored}")
        check(right + wrong == RUNDIR_ROUNDS, f"sender {sender}: {right + wrong} answers acknowledged")
        check(stored == [str(right - wrong), str(right), str(wrong)],
              f"sender {sender}: the score book lost acknowledged answers")
    check(len(book.get("用户积分", {})) == 2003, "the other senders' records changed")


IDLE_CONNECTIONS = 300  # held open by the attacker at once
IDLE_LIMIT = 100000     # idle connections opened at most
CHURN_LIMIT = 5000      # refused upgrades at most
ATTACK_DESCRIPTORS = 100  # the bridge's limit in the attack


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=("connect", "listen", "attack", "package", "config", "shared",
                                           "game", "rundir"), required=True)
    parser.add_argument("--name", choices=("card", "at"), default="card")
    parser.add_argument("--bank")
    parser.add_argument("--vexlo", required=True)
    parser.add_argument("--plugin")
    parser.add_argument("emulator", nargs="*")
    args = parser.parse_args()
    if args.mode != "package" and not (args.bank and args.plugin):
        parser.error("--bank and --plugin are needed")
    args.vexlo = os.path.abspath(args.vexlo)
    if args.mode != "package":
        args.plugin, args.bank = map(os.path.abspath, (args.plugin, args.bank))
    if args.mode == "attack":
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (max(soft, min(hard, 4096)), hard))
    work = tempfile.mkdtemp()
    try:
        extra = ["--name", args.name] if args.name != "card" else []
        if args.mode not in ("package", "game", "config"):
            extra += PACE_OFF
        if args.mode == "shared":
            extra += ["--shared-instance"]
        bridge = Bridge(args, work, extra,
                        descriptors=ATTACK_DESCRIPTORS if args.mode == "attack" else None)
        play = {"connect": play_connect, "listen": play_listen, "attack": play_attack,
                "package": play_package, "config": play_config, "game": play_game,
                "rundir": play_rundir,
                "shared": lambda args, bridge: play_connect(args, bridge, shared=True)}[args.mode]
        try:
            await play(args, bridge)
        finally:
            if getattr(bridge, "process", None) and bridge.process.returncode is None:
                # SIGTERM first: an emulator's wrapper passes it on to the program it runs.
                bridge.process.terminate()
                try:
                    await asyncio.wait_for(bridge.process.wait(), WAIT)
                except asyncio.TimeoutError:
                    bridge.process.kill()
                    await bridge.process.wait()
        if args.mode in ("connect", "listen", "attack", "shared"):
            two = {"connect": "own", "listen": "own", "shared": "shared"}.get(args.mode)
            check_log(bridge.log, draws=5 + (2 * ROUNDS if two else 0))
            check_score_book(bridge.score_book, second_robot=args.mode == "listen", two_groups=two)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"onebot {args.mode}: the game was played and scored as expected")


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        sys.exit(1)
