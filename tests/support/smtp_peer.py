"""SMTP server for the tests: a plain port and an implicit-TLS port on
127.0.0.1, AUTH PLAIN/LOGIN with one account, every message stored in the
folder as NNNNNN.eml with its envelope in NNNNNN.env (the client's port,
the sender, then one recipient per line). A file "refuse-next" in the folder makes the next
message fail with 554 at DATA. Prints "ports PLAIN TLS" once both listen."""

import argparse
import asyncio
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


class Store:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        refuse = os.path.join(self.folder, "refuse-next")
        if os.path.exists(refuse):
            os.remove(refuse)
            return "554 5.6.0 Message refused by the test"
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
    parser.add_argument("--password", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    args = parser.parse_args()

    def authenticate(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and data.login == args.user.encode()
              and data.password == args.password.encode())
        return AuthResult(success=ok, handled=False)

    warnings.simplefilter("ignore")  # AUTH without TLS on the plain port is wanted here
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    store = Store(args.folder)

    def factory():
        return SMTP(store, hostname="peer.test", authenticator=authenticate, auth_required=True,
                    auth_require_tls=False, data_size_limit=64 * 1024 * 1024)

    async def serve():
        loop = asyncio.get_running_loop()
        plain = await loop.create_server(factory, "127.0.0.1", 0)
        tls = await loop.create_server(factory, "127.0.0.1", 0, ssl=context)
        print("ports %d %d" % (plain.sockets[0].getsockname()[1], tls.sockets[0].getsockname()[1]), flush=True)
        # Ends when the test closes stdin.
        reader = asyncio.StreamReader()
        await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
        await reader.read()

    asyncio.run(serve())


if __name__ == "__main__":
    main()
