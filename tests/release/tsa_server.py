"""An RFC 3161 time-stamping authority over HTTP on the loopback address.

    tsa_server.py OPENSSL_TS_CONFIG PORT_FILE REQUEST_LOG LIFETIME_SECONDS

Listens on 127.0.0.1 at a port the system picks, and writes that port to
PORT_FILE once it listens (renamed into place, so a reader never sees half
of it). Each POST of an application/timestamp-query is answered by
`openssl ts -reply` with the given configuration, and logged to REQUEST_LOG
as one line. Ends after LIFETIME_SECONDS whatever happens, so that a test
killed before it can stop the server leaves nothing running for long.
"""

import http.server
import os
import subprocess
import sys
import tempfile
import threading

config, port_file, request_log, lifetime = sys.argv[1:5]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        query = self.rfile.read(length)
        if self.headers.get("Content-Type") != "application/timestamp-query":
            self.send_error(415)
            return
        with tempfile.TemporaryDirectory() as work:
            query_path = os.path.join(work, "query.tsq")
            reply_path = os.path.join(work, "reply.tsr")
            with open(query_path, "wb") as out:
                out.write(query)
            answered = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config,
                 "-queryfile", query_path, "-out", reply_path],
                capture_output=True, timeout=30)
            if answered.returncode != 0:
                sys.stderr.write(answered.stderr.decode(errors="replace"))
                self.send_error(500)
                return
            with open(reply_path, "rb") as reply_file:
                reply = reply_file.read()
        with open(request_log, "a") as log:
            log.write(f"{self.path} {len(query)} bytes in, {len(reply)} out\n")
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, *args):
        pass


# One request at a time: `openssl ts` keeps its serial number in a file.
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w") as out:
    out.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
deadline = threading.Timer(float(lifetime), server.shutdown)
deadline.daemon = True
deadline.start()
server.serve_forever()
server.server_close()
