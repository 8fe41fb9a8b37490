"""POP3 server for the tests that misbehaves as told, on 127.0.0.1. One
account (USER/PASS); the messages are the files *.eml in --folder in name
order, those marked with DELE removed at QUIT. STLS with --cert/--key unless
--no-tls: then CAPA names no STLS and STLS is refused. --claim N: STAT and
LIST say the mailbox holds N messages, though LIST lists only the files.
--trickle R: RETR sends the message at R bytes a second. The first word of
every command line received is appended to commands.log in the folder.
Prints "port N" once it listens; ends when stdin closes."""

import argparse
import os
import socketserver
import ssl
import sys
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password-file", required=True)  # a file only its owner reads
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--no-tls", action="store_true")
    parser.add_argument("--claim", type=int, default=0)
    parser.add_argument("--trickle", type=int, default=0)
    args = parser.parse_args()
    with open(args.password_file, encoding="utf-8") as f:
        password = f.read().strip()

    context = None
    if not args.no_tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    log_lock = threading.Lock()

    def record(verb):
        with log_lock, open(os.path.join(args.folder, "commands.log"), "a", encoding="ascii") as log:
            log.write(verb + "\n")

    def mailbox():
        return sorted(name for name in os.listdir(args.folder) if name.endswith(".eml"))

    class Session(socketserver.BaseRequestHandler):
        def handle(self):
            self.connection = self.request
            self.reader = self.connection.makefile("rb")
            self.send(b"+OK test server ready")
            names = mailbox()
            marked = set()
            user = None
            logged_in = False
            while True:
                line = self.reader.readline(4096)
                if not line:
                    return
                words = line.decode("ascii", "replace").split()
                verb = words[0].upper() if words else ""
                argument = words[1] if len(words) > 1 else ""
                record(verb)
                if verb == "CAPA":
                    capabilities = ["USER", "UIDL"] + (["STLS"] if context and not self.tls() else [])
                    self.send(b"+OK\r\n" + "\r\n".join(capabilities).encode() + b"\r\n.")
                elif verb == "STLS" and context and not self.tls():
                    self.send(b"+OK begin TLS")
                    self.connection = context.wrap_socket(self.connection, server_side=True)
                    self.reader = self.connection.makefile("rb")
                elif verb == "USER":
                    user = argument
                    self.send(b"+OK")
                elif verb == "PASS":
                    logged_in = user == args.user and " ".join(words[1:]) == password
                    self.send(b"+OK logged in" if logged_in else b"-ERR wrong login")
                    names = mailbox()
                elif verb == "QUIT":
                    for number in marked:
                        os.remove(os.path.join(args.folder, names[number - 1]))
                    self.send(b"+OK bye")
                    return
                elif not logged_in:
                    self.send(b"-ERR log in first")
                elif verb == "NOOP":
                    self.send(b"+OK")
                elif verb == "STAT":
                    self.send(b"+OK %d %d" % (args.claim or len(names) - len(marked), sum(
                        self.size(names, number) for number in self.listed(names, marked))))
                elif verb == "LIST" and not argument:
                    lines = [b"+OK %d messages" % (args.claim or len(names) - len(marked))]
                    lines += [b"%d %d" % (number, self.size(names, number)) for number in self.listed(names, marked)]
                    self.send(b"\r\n".join(lines + [b"."]))
                elif verb in ("LIST", "RETR", "DELE"):
                    number = int(argument) if argument.isdigit() else 0
                    if number not in self.listed(names, marked):
                        self.send(b"-ERR no such message")
                    elif verb == "LIST":
                        self.send(b"+OK %d %d" % (number, self.size(names, number)))
                    elif verb == "DELE":
                        marked.add(number)
                        self.send(b"+OK marked")
                    else:
                        self.retrieve(names[number - 1])
                else:
                    self.send(b"-ERR unknown command")

        def tls(self):
            return isinstance(self.connection, ssl.SSLSocket)

        def send(self, data):
            self.connection.sendall(data + b"\r\n")

        @staticmethod
        def listed(names, marked):
            return [number for number in range(1, len(names) + 1) if number not in marked]

        @staticmethod
        def size(names, number):
            return os.path.getsize(os.path.join(args.folder, names[number - 1]))

        def retrieve(self, name):
            with open(os.path.join(args.folder, name), "rb") as message:
                raw = message.read()
            if not raw.endswith(b"\r\n"):
                raw += b"\r\n"
            lines = [b"." + line if line.startswith(b".") else line for line in raw.split(b"\r\n")]
            data = b"+OK message follows\r\n" + b"\r\n".join(lines) + b".\r\n"
            if not args.trickle:
                self.connection.sendall(data)
                return
            for start in range(0, len(data), args.trickle):
                self.connection.sendall(data[start:start + args.trickle])
                time.sleep(1)

    class Server(socketserver.ThreadingTCPServer):
        daemon_threads = True
        allow_reuse_address = True

        def handle_error(self, request, client_address):
            pass  # a client that went away, a failed handshake

    server = Server(("127.0.0.1", 0), Session)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
