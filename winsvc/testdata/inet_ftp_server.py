#!/usr/bin/python3
# FTP server of the network client's tests, on loopback only (pyftpdlib): one user with full
# rights on the given folder. Prints "PORT <n>" once it listens and serves until terminated.
import argparse
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--root", required=True)
    p.add_argument("--user", default="quorin")
    p.add_argument("--password", default="segredo")
    a = p.parse_args()
    logging.disable(logging.CRITICAL)
    auth = DummyAuthorizer()
    auth.add_user(a.user, a.password, a.root, perm="elradfmwMT")
    handler = FTPHandler
    handler.authorizer = auth
    handler.passive_ports = None
    srv = FTPServer(("127.0.0.1", 0), handler)
    print(f"PORT {srv.address[1]}", flush=True)
    srv.serve_forever(handle_exit=True)


if __name__ == "__main__":
    sys.exit(main())
