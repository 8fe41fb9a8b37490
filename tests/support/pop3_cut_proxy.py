"""A TCP proxy on 127.0.0.1 in front of a test server that cuts each
connection once the server has sent --cut-after bytes on it. Prints
"port N" once it listens; ends when stdin closes."""

import argparse
import asyncio
import sys


async def pipe(reader, writer, limit=None):
    sent = 0
    try:
        while True:
            data = await reader.read(65536)
            if not data:
                break
            if limit is not None and sent + len(data) >= limit:
                writer.write(data[:limit - sent])
                await writer.drain()
                break
            sent += len(data)
            writer.write(data)
            await writer.drain()
    except (ConnectionError, OSError):
        pass
    return limit is not None


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", type=int, required=True)
    parser.add_argument("--cut-after", type=int, required=True)
    args = parser.parse_args()

    async def handle(client_reader, client_writer):
        server_reader, server_writer = await asyncio.open_connection("127.0.0.1", args.target)
        upstream = asyncio.ensure_future(pipe(client_reader, server_writer))
        await pipe(server_reader, client_writer, args.cut_after)
        upstream.cancel()
        for writer in (client_writer, server_writer):
            writer.transport.abort()

    server = await asyncio.start_server(handle, "127.0.0.1", 0)
    print("port %d" % server.sockets[0].getsockname()[1], flush=True)
    loop = asyncio.get_running_loop()
    reader = asyncio.StreamReader()
    await loop.connect_read_pipe(lambda: asyncio.StreamReaderProtocol(reader), sys.stdin)
    await reader.read()


if __name__ == "__main__":
    asyncio.run(main())
