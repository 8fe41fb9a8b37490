"""SMTP server for the tests: a plain port (AUTH offered without STARTTLS),
an implicit-TLS port and a port that offers STARTTLS on 127.0.0.1, AUTH
PLAIN/LOGIN with one account, every message stored in the folder as
NNNNNN.eml with its envelope in NNNNNN.env (the client's port, the sender,
then one recipient per line). Each AUTH command is recorded in logins.log in
the folder by the name of its port ("plain", "tls", "starttls"). A file
"refuse-next" in the folder makes the next message fail with 554 at DATA;
"trickle-next" makes the server answer the next DATA with a "250-" line
every half second, never ending. Prints "ports PLAIN TLS STARTTLS" once all
listen."""

import argparse
import asyncio
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, syntax


class Server(SMTP):
    def __init__(self, *args, port_name, folder, **kwargs):
        super().__init__(*args, **kwargs)
        self.port_name = port_name
        self.folder = folder

    @syntax("AUTH <mechanism>")
    async def smtp_AUTH(self, arg):
        with open(os.path.join(self.folder, "logins.log"), "a", encoding="ascii") as log:
            log.write(self.port_name + "\n")
        return await super().smtp_AUTH(arg)


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        refuse = os.path.join(self.folder, "refuse-next")
        if os.path.exists(refuse):
            os.remove(refuse)
            return "554 5.6.0 Message refused by the test"
        trickle = os.path.join(self.folder, "trickle-next")
        if os.path.exists(trickle):
            os.remove(trickle)
            while True:
                await server.push("250-still storing")
                await asyncio.sleep(0.5)
        self.count += 1
        stem = os.path.join(self.folder, "%06d" % self.count)
        with open(stem + ".env.tmp", "w", encoding="utf-8") as env:
            env.write("\n".join([str(session.peer[1]), envelope.mail_from] + list(envelope.rcpt_tos)) + "\n")
        with open(stem + ".eml.tmp", "wb") as eml:
            eml.write(envelope.original_content)
        os.rename(stem + ".env.tmp", stem + ".env")
        os.rename(stem + ".eml.tmp", stem + ".eml")
        return "250 2.0.0 Stored"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)  # a file only its owner reads
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()
    with open(args.password_file, encoding="utf-8") as f:
        password = f.read().strip()

    def authenticate(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and data.login == args.user.encode()
              and data.password == password.encode())
        return AuthResult(success=ok, handled=False)

    warnings.simplefilter("ignore")  # AUTH without TLS on the plain port is wanted here
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    store = Store(args.folder)

    def factory(port_name, starttls=None):
        return Server(store, port_name=port_name, folder=args.folder, hostname="peer.test",
                      authenticator=authenticate, auth_required=True, auth_require_tls=False,
                      data_size_limit=64 * 1024 * 1024, tls_context=starttls)

    async def serve():
        loop = asyncio.get_running_loop()
        plain = await loop.create_server(lambda: factory("plain"), "127.0.0.1", 0)
        tls = await loop.create_server(lambda: factory("tls"), "127.0.0.1", 0, ssl=context)
        upgraded = await loop.create_server(lambda: factory("starttls", context), "127.0.0.1", 0)
        print("ports %d %d %d" % tuple(server.sockets[0].getsockname()[1] for server in (plain, tls, upgraded)),
              flush=True)
        # Ends when the test closes stdin.
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        await reader.read()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
