#!/usr/bin/python3
"""A scripted UPnP Internet gateway for the tests: SSDP answers, device descriptions and
the SOAP actions of a WAN IP connection, with faults chosen by port number.

Usage: upnp_scripted_gateway.py CONFIG_JSON
It prints "PORT <http port>" once it listens, then one JSON line per SOAP action it
handles: {"action": ..., "args": {...}, "agent": <User-Agent>}.

CONFIG_JSON keys (all optional):
  ssdp: answer SSDP searches on 239.255.255.250:1900 (default false)
  answers: [{"st": ..., "path": ...}] the SSDP answers, each pointing at a path here
  connected: the status the gateway reports (default true)
  external_ip: the external address (default "1.2.3.4")
  faults: {"<external port>": <UPnP error code>} for AddPortMapping
  mappings: {"<PROTO> <port>": "<internal client>"} existing mappings
  http_errors: {"<path>": <HTTP status>} paths that fail
  empty: [<path>] paths that answer 200 with no body
  no_control: [<path>] descriptions whose control URL is empty
"""

import json
import re
import socket
import struct
import sys
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

config = json.loads(sys.argv[1]) if len(sys.argv) > 1 else {}
SERVICE = "urn:schemas-upnp-org:service:WANIPConnection:1"
mappings = dict(config.get("mappings", {}))
out_lock = threading.Lock()


def emit(line):
    with out_lock:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def description(control):
    return f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device>
<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>
<friendlyName>Scripted gateway</friendlyName>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/cif</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/cif.xml</SCPDURL>
</service></serviceList>
<deviceList><device>
<deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>
<serviceList><service>
<serviceType>{SERVICE}</serviceType>
<serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>{control}</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/ip.xml</SCPDURL>
</service></serviceList>
</device></deviceList>
</device></deviceList>
</device>
</root>
"""


def envelope(body):
    return ('<?xml version="1.0"?>\r\n<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>' + body + '</s:Body></s:Envelope>\r\n')


def fault(code):
    return envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                    '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                    '<errorDescription>scripted</errorDescription></UPnPError></detail></s:Fault>' % code)


def response(action, values):
    inner = "".join("<%s>%s</%s>" % (k, v, k) for k, v in values)
    return envelope('<u:%sResponse xmlns:u="%s">%s</u:%sResponse>' % (action, SERVICE, inner, action))


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, status, body, content_type="text/xml"):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = self.path
        if path in config.get("http_errors", {}):
            self.answer(config["http_errors"][path], "")
        elif path in config.get("empty", []):
            self.answer(200, "")
        elif path in config.get("no_control", []):
            self.answer(200, description(""))
        else:
            self.answer(200, description("/ctl"))

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        args = dict(re.findall(r"<(New\w+)>([^<]*)</\1>", body))
        # Empty elements count as empty values.
        for name in re.findall(r"<(New\w+)\s*/>", body):
            args[name] = ""
        if action not in ("GetStatusInfo",):
            emit(json.dumps({"action": action, "args": args, "agent": self.headers.get("User-Agent", "")}, sort_keys=True))
        if action == "GetStatusInfo":
            status = "Connected" if config.get("connected", True) else "Disconnected"
            self.answer(200, response(action, [("NewConnectionStatus", status), ("NewLastConnectionError", "ERROR_NONE"), ("NewUptime", "1")]))
        elif action == "GetExternalIPAddress":
            self.answer(200, response(action, [("NewExternalIPAddress", config.get("external_ip", "1.2.3.4"))]))
        elif action == "AddPortMapping":
            port = args.get("NewExternalPort", "")
            code = config.get("faults", {}).get(port)
            key = args.get("NewProtocol", "") + " " + port
            if code:
                self.answer(500, fault(code))
            elif key in mappings and mappings[key] != args.get("NewInternalClient"):
                self.answer(500, fault(718))
            else:
                mappings[key] = args.get("NewInternalClient", "")
                self.answer(200, response(action, []))
        elif action == "DeletePortMapping":
            key = args.get("NewProtocol", "") + " " + args.get("NewExternalPort", "")
            if key in mappings:
                del mappings[key]
                self.answer(200, response(action, []))
            else:
                self.answer(500, fault(714))
        elif action == "GetSpecificPortMappingEntry":
            key = args.get("NewProtocol", "") + " " + args.get("NewExternalPort", "")
            if key in mappings:
                self.answer(200, response(action, [("NewInternalPort", args.get("NewExternalPort", "")), ("NewInternalClient", mappings[key]),
                                                   ("NewEnabled", "1"), ("NewPortMappingDescription", "x"), ("NewLeaseDuration", "0")]))
            else:
                self.answer(500, fault(714))
        else:
            self.answer(500, fault(401))


def ssdp_socket():
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    sock.bind(("", 1900))
    group = struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton("127.0.0.1"))
    sock.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, group)
    return sock


def ssdp(sock, port):
    while True:
        data, sender = sock.recvfrom(4096)
        text = data.decode("latin-1")
        if not text.startswith("M-SEARCH"):
            continue
        match = re.search(r"^ST:\s*(.*?)\r?$", text, re.M | re.I)
        target = match.group(1).strip() if match else ""
        for a in config.get("answers", []):
            if target != "ssdp:all" and target != a["st"]:
                continue
            reply = ("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: %s\r\nUSN: uuid:scripted::%s\r\n"
                     "EXT:\r\nSERVER: Scripted UPnP/1.1\r\nLOCATION: http://127.0.0.1:%d%s\r\n\r\n") % (a["st"], a["st"], port, a["path"])
            sock.sendto(reply.encode(), sender)


server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
http_port = server.server_address[1]
if config.get("ssdp"):
    # Bound and in the group before the port is announced: a search sent as soon as the
    # test reads the port must find the socket listening.
    threading.Thread(target=ssdp, args=(ssdp_socket(), http_port), daemon=True).start()
emit("PORT %d" % http_port)
server.serve_forever()
