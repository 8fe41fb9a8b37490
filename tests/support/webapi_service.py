"""Web API service for the tests: HTTPS on 127.0.0.1 with the three endpoints
of the message-handling service under /cloudms/msh/rest/tx/ (download, update,
upload), JSON in and out. Requests must carry one of the access codes
of --access-code-file (one a line, a file only its owner reads).

The folder holds the service's state, shared with the test through files:
  uploads/NNNNNN.json   each upload request as received
  updates.jsonl         each update request, one JSON object a line
  queue/NAME.json       answers waiting for download: {"transactionId",
                        "documentType", "member", "content" (Base64 of the
                        member's bytes)} or {"transactionId", "documentType",
                        "raw" (Base64 payload sent as it is)}; served as
                        Base64 ZIP payloads in name order until an update
                        marks them DOWNLOADED
  fail-next             makes the next request fail as it says: "http" (HTTP
                        500), "rescode" (res_code "99"), "broken" (a cut JSON
                        text) or "slow SECONDS" (answers after that pause)
  fail-endpoint         when present, fail-next waits for a request to this
                        endpoint ("download", "update" or "upload")
  answer-next           the body of the next answer, sent as it is (an
                        upload is still kept)
Prints "port N" once it listens; ends when stdin closes."""

import argparse
import base64
import io
import json
import os
import ssl
import sys
import threading
import time
import zipfile
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PREFIX = "/cloudms/msh/rest/tx/"
lock = threading.Lock()


def take(path):
    """The content of a control file, removing it; None when missing."""
    with lock:
        if not os.path.exists(path):
            return None
        with open(path, encoding="utf-8") as f:
            text = f.read().strip()
        os.remove(path)
        return text


def take_failure(folder, endpoint):
    """The failure for a request to endpoint: fail-next, unless fail-endpoint names another."""
    with lock:
        wanted = os.path.join(folder, "fail-endpoint")
        if os.path.exists(wanted):
            with open(wanted, encoding="utf-8") as f:
                if f.read().strip() != endpoint:
                    return None
            os.remove(wanted)
    return take(os.path.join(folder, "fail-next"))


def payload_of(item):
    if "raw" in item:
        return item["raw"]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo(item["member"]), base64.b64decode(item["content"]))
    return base64.b64encode(buffer.getvalue()).decode("ascii")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body leave without waiting for an ACK

    def log_message(self, *args):
        pass

    def send(self, status, body):
        data = body if isinstance(body, bytes) else json.dumps(body).encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        folder = self.server.folder
        endpoint = self.path[len(PREFIX):] if self.path.startswith(PREFIX) else ""
        failure = take_failure(folder, endpoint)
        answer = take(os.path.join(folder, "answer-next"))
        if failure == "http":
            return self.send(500, b"internal error")
        if failure == "rescode":
            return self.send(200, {"res_code": "99", "res_desc": "Service Unavailable", "transactionId": ""})
        if failure == "broken":
            return self.send(200, b'{"res_code": "00", "res_desc": "Succ')
        if failure and failure.startswith("slow"):
            time.sleep(float(failure.split()[1]))
        try:
            request = json.loads(body)
        except ValueError:
            return self.send(400, {"res_code": "90", "res_desc": "Bad JSON"})
        if request.get("accessCode") not in self.server.codes:
            return self.send(200, {"res_code": "10", "res_desc": "Invalid Access Code", "transactionId": ""})
        if endpoint == "upload":
            return self.upload(folder, body, request, answer)
        if answer is not None:
            return self.send(200, answer.encode("utf-8"))
        if endpoint == "download":
            return self.download(folder, request)
        if endpoint == "update":
            return self.update(folder, request)
        return self.send(404, {"res_code": "404", "res_desc": "No such endpoint"})

    def upload(self, folder, body, request, answer):
        with lock:
            uploads = os.path.join(folder, "uploads")
            number = len(os.listdir(uploads)) + 1
            path = os.path.join(uploads, "%06d.json" % number)
            with open(path + ".tmp", "wb") as f:
                f.write(body)
            os.rename(path + ".tmp", path)
        if answer is not None:
            return self.send(200, answer.encode("utf-8"))
        self.send(200, {"res_code": "00", "res_desc": "Success", "transactionId": request.get("transactionId", "")})

    def download(self, folder, request):
        queue = os.path.join(folder, "queue")
        kind = request.get("documentType", "")
        payloads = []
        with lock:
            names = sorted(n for n in os.listdir(queue) if n.endswith(".json"))
            for name in names[:int(request.get("limit", 5000))]:
                with open(os.path.join(queue, name), encoding="utf-8") as f:
                    item = json.load(f)
                self.server.index[item["transactionId"]] = name
                if item["documentType"] != kind:
                    continue
                payloads.append({"transactionId": item["transactionId"], "documentType": item["documentType"],
                                 "payloadContent": payload_of(item), "contentType": "text/xml",
                                 "isPayloadCompress": "true"})
        self.send(200, {"res_code": "00", "res_desc": "Success", "payloadItem": str(len(payloads)),
                        "payloads": payloads})

    def update(self, folder, request):
        with lock:
            with open(os.path.join(folder, "updates.jsonl"), "a", encoding="utf-8") as f:
                f.write(json.dumps(request) + "\n")
            if request.get("transactionStatus") == "DOWNLOADED":
                name = self.server.index.pop(request.get("transactionId"), None)
                if name and os.path.exists(os.path.join(folder, "queue", name)):
                    os.remove(os.path.join(folder, "queue", name))
        self.send(200, {"res_code": "00", "res_desc": "Success"})


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--access-code-file", required=True)
    args = parser.parse_args()
    for sub in ("uploads", "queue"):
        os.makedirs(os.path.join(args.folder, sub), exist_ok=True)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.socket = context.wrap_socket(server.socket, server_side=True)
    server.folder = args.folder
    with open(args.access_code_file, encoding="utf-8") as f:
        server.codes = {line.strip() for line in f if line.strip()}
    server.index = {}  # transaction id -> queue file name, as the downloads saw them
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("port %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
