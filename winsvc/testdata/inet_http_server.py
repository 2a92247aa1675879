#!/usr/bin/python3
# HTTP and HTTPS server of the network client's tests and benchmark, on loopback only. It prints
# "PORT <n>" once it listens and serves until it is terminated. Not a general web server.
#
# Paths: /echo (the request back as text: verb, path, peer certificate serial, the server's port,
# headers, body),
# /status/<n> (that status, a short body), /redirect (302 to /echo), /redirect-ftp (302 to an
# ftp:// URL), /empty (no body), /silence (answers after 5 s), /setcookie (a Set-Cookie header),
# /reply (status from X-Status, body from X-Reply-B64, type from X-Type), /upload (the parts of a
# multipart body saved to --upload-dir as <i>.bin, answered as "name filename" lines),
# /bytes/<n> (n bytes of a fixed pattern), /cert.asp (the peer certificate's serial).
import argparse
import base64
import http.server
import os
import socketserver
import ssl
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # headers and body leave in separate writes: without this, Nagle and the client's delayed
    # ACK hold each small answer back some 40 ms
    disable_nagle_algorithm = True

    def log_message(self, *args):
        pass

    def peer_serial(self):
        try:
            cert = self.connection.getpeercert()
        except (AttributeError, ValueError):
            return "-"
        return (cert or {}).get("serialNumber", "-")

    def body(self):
        n = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(n) if n else b""

    def answer(self, status, data=b"", ctype="text/plain", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        for k, v in extra:
            self.send_header(k, v)
        self.end_headers()
        if data and self.command != "HEAD":
            self.wfile.write(data)

    def handle_any(self):
        path = self.path.split("?", 1)[0]
        data = self.body()
        if path == "/echo" or path.startswith("/echo/"):
            out = [f"VERB {self.command}", f"PATH {self.path}", f"PEER {self.peer_serial()}",
                   f"SELF {self.server.server_address[1]}"]
            out += [f"H {k}: {v}" for k, v in self.headers.items()]
            text = ("\n".join(out) + "\nBODY\n").encode("utf-8")
            return self.answer(200, text + data)
        if path == "/cert.asp":
            return self.answer(200, f"PEER {self.peer_serial()}".encode())
        if path.startswith("/status/"):
            code = int(path.split("/")[2])
            return self.answer(code, f"status {code}".encode())
        if path == "/redirect":
            return self.answer(302, b"", extra=[("Location", "/echo")])
        if path == "/redirect-ftp":
            return self.answer(302, b"", extra=[("Location", "ftp://127.0.0.1:1/x")])
        if path == "/empty":
            return self.answer(200, b"")
        if path == "/silence":
            time.sleep(5)
            return self.answer(200, b"late")
        if path == "/setcookie":
            return self.answer(200, b"ok", extra=[("Set-Cookie", "srv=1; Path=/")])
        if path == "/reply":
            status = int(self.headers.get("X-Status") or 200)
            reply = base64.b64decode(self.headers.get("X-Reply-B64") or "")
            return self.answer(status, reply, self.headers.get("X-Type") or "text/xml")
        if path == "/upload":
            return self.upload(data)
        if path.startswith("/bytes/"):
            n = int(path.split("/")[2])
            pattern = bytes(range(256))
            return self.answer(200, (pattern * (n // 256 + 1))[:n], "application/octet-stream")
        return self.answer(404, b"not found")

    def upload(self, data):
        ctype = self.headers.get("Content-Type") or ""
        marker = "boundary="
        if marker not in ctype:
            return self.answer(400, b"no boundary")
        boundary = ctype.split(marker, 1)[1].strip().strip('"').encode()
        delim = b"\r\n--" + boundary
        body = b"\r\n" + data
        if not body.startswith(delim):
            return self.answer(400, b"no first delimiter")
        pieces = body.split(delim)
        if not pieces[-1].startswith(b"--"):
            return self.answer(400, b"no close delimiter")
        lines = []
        for i, piece in enumerate(pieces[1:-1], 1):
            if not piece.startswith(b"\r\n"):
                return self.answer(400, b"bad delimiter line")
            head, sep, content = piece[2:].partition(b"\r\n\r\n")
            if not sep:
                return self.answer(400, b"no header end")
            disp = [h for h in head.split(b"\r\n") if h.lower().startswith(b"content-disposition:")]
            with open(os.path.join(self.server.upload_dir, f"{i}.bin"), "wb") as f:
                f.write(content)
            lines.append(disp[0].decode("utf-8", "replace") if disp else "-")
        return self.answer(200, ("\n".join(lines) + "\n").encode("utf-8"))

    do_GET = do_POST = do_PUT = do_DELETE = do_HEAD = handle_any


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--ca")
    p.add_argument("--upload-dir", default=".")
    a = p.parse_args()
    srv = Server(("127.0.0.1", 0), Handler)
    srv.upload_dir = a.upload_dir
    if a.cert:
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(a.cert, a.key)
        if a.ca:
            ctx.load_verify_locations(a.ca)
            ctx.verify_mode = ssl.CERT_OPTIONAL
        srv.socket = ctx.wrap_socket(srv.socket, server_side=True)
    print(f"PORT {srv.server_address[1]}", flush=True)
    srv.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
