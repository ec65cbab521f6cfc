#!/usr/bin/env python3
"""A real SMTP server on loopback for the mail tests and benchmarks.

Listens on three ports of 127.0.0.1 chosen by the system: one encrypted from the first byte, one that
requires STARTTLS, and one that offers no encryption at all (to show that a client never falls back to
it). The first two require AUTH (PLAIN or LOGIN, only over TLS) with the given user names and
passwords. Every accepted message is written to the output folder as <n>.eml (the bytes as received) and
<n>.json (envelope, decoded headers and parts). Recipients whose local part is "abgelehnt" are refused.
Prints "READY <implicit-tls-port> <starttls-port> <plain-port>" once all ports listen.
"""

import argparse
import asyncio
import base64
import email
import email.header
import email.policy
import json
import logging
import os
import socket
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0] == "abgelehnt":
            return "550 5.1.1 Empfänger unbekannt".encode("ascii", "replace").decode("ascii")
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        if isinstance(raw, str):
            raw = raw.encode("utf-8")
        message = email.message_from_bytes(raw, policy=email.policy.default)
        parts = []
        for part in message.walk():
            if part.is_multipart():
                parts.append({"contentType": part.get_content_type(), "multipart": True})
                continue
            payload = part.get_payload(decode=True) or b""
            entry = {
                "contentType": part.get_content_type(),
                "disposition": part.get_content_disposition(),
                "fileName": part.get_filename(),
                "contentId": part.get("Content-ID"),
                "transferEncoding": part.get("Content-Transfer-Encoding"),
                "base64": base64.b64encode(payload).decode("ascii"),
            }
            if part.get_content_maintype() == "text":
                entry["text"] = payload.decode(part.get_content_charset() or "utf-8")
            parts.append(entry)
        record = {
            "mailFrom": envelope.mail_from,
            "rcptTos": envelope.rcpt_tos,
            "tls": server.transport.get_extra_info("ssl_object") is not None,
            "authenticated": bool(session.authenticated),
            "login": session.auth_data.login.decode("utf-8") if session.auth_data else None,
            "headers": [[name, str(value)] for name, value in message.items()],
            "rawHeaders": [[name, value] for name, value in message.raw_items()],
            "parts": parts,
        }
        base = os.path.join(self.folder, "%04d" % self.count)
        with open(base + ".eml.tmp", "wb") as out:
            out.write(raw)
        os.replace(base + ".eml.tmp", base + ".eml")
        with open(base + ".json.tmp", "w", encoding="utf-8") as out:
            json.dump(record, out, ensure_ascii=False)
        os.replace(base + ".json.tmp", base + ".json")
        return "250 OK"


class Server(SMTP):
    """aiosmtpd writes each line of a reply on its own; without TCP_NODELAY every multi-line reply waits
    for the client's delayed acknowledgement (about 40 ms), which would swamp what the tests measure."""

    def connection_made(self, transport):
        sock = transport.get_extra_info("socket")
        if sock is not None:
            sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().connection_made(transport)


def authenticator(accounts):
    def check(server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8")
        password = auth_data.password.decode("utf-8")
        if accounts.get(login) == password:
            return AuthResult(success=True, auth_data=auth_data)
        # handled=False makes the server answer 535 itself.
        return AuthResult(success=False, handled=False)
    return check


def listening_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("127.0.0.1", 0))
    sock.listen(64)
    sock.setblocking(False)
    return sock


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--account", action="append", default=[], help="user=password")
    args = parser.parse_args()
    # Refused handshakes and logins are what some tests are about; their tracebacks are noise.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    warnings.simplefilter("ignore")

    accounts = dict(entry.split("=", 1) for entry in args.account)
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    recorder = Recorder(args.out)

    def plain_factory():
        return Server(recorder, hostname="localhost", auth_required=False, auth_require_tls=False)

    def factory(starttls):
        return Server(recorder, hostname="localhost", tls_context=context if starttls else None,
                    require_starttls=starttls, auth_required=True,
                    # The implicit-TLS port is encrypted before the server object sees the connection,
                    # which it cannot tell; AUTH is offered there from the start.
                    auth_require_tls=starttls,
                    authenticator=authenticator(accounts))

    loop = asyncio.get_running_loop()
    implicit_socket = listening_socket()
    starttls_socket = listening_socket()
    plain_socket = listening_socket()
    implicit = await loop.create_server(lambda: factory(False), sock=implicit_socket, ssl=context)
    starttls = await loop.create_server(lambda: factory(True), sock=starttls_socket)
    plain = await loop.create_server(plain_factory, sock=plain_socket)
    print("READY %d %d %d" % (implicit_socket.getsockname()[1], starttls_socket.getsockname()[1],
                              plain_socket.getsockname()[1]), flush=True)
    async with implicit, starttls, plain:
        await asyncio.gather(implicit.serve_forever(), starttls.serve_forever(), plain.serve_forever())


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
