#!/usr/bin/env python3
# Receives digisum's records from the page: POST ?run=R&file=F&seq=N with the record's bytes.
# Each run's files grow in FOLDER/RUN/; a seq already taken (resent after a lost answer) is dropped.
#   receive.py [PORT [FOLDER]]     (8765, received/); put an HTTPS proxy in front of it for a study
import http.server, os, re, sys, urllib.parse

safe = lambda text: re.sub(r'[^\w.%-]', '_', text).lstrip('.') or '_'

class Records(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        run, name, seq = safe(query['run'][0]), safe(query['file'][0]), int(query['seq'][0])
        body = self.rfile.read(int(self.headers['Content-Length']))
        folder = os.path.join(sys.argv[2] if len(sys.argv) > 2 else 'received', run)
        os.makedirs(folder, exist_ok=True)
        last = os.path.join(folder, '.seq')
        if seq > (int(open(last).read()) if os.path.exists(last) else 0):
            with open(os.path.join(folder, name), 'ab') as f: f.write(body)
            with open(last, 'w') as f: f.write(str(seq))
        self.send_response(204)
        self.send_header('Access-Control-Allow-Origin', '*')
        self.end_headers()

http.server.HTTPServer(('127.0.0.1', int(sys.argv[1]) if len(sys.argv) > 1 else 8765), Records).serve_forever()
