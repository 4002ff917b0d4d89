#!/bin/sh
# Makes a throw-away certificate authority and a server certificate it signed for 127.0.0.1 and
# localhost, for tests that talk HTTPS to a server of their own. Nothing here is trusted
# anywhere until with-trusted-ca.sh adds the authority inside a mount namespace of its own.
#
# Usage: make-test-ca.sh FOLDER   (writes ca.pem, server.pem and server-key.pem there)
set -eu
out=$1
mkdir -p "$out"
cd "$out"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quorvane test authority" \
    -keyout ca-key.pem -out ca.pem -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server-key.pem -out server.csr 2>/dev/null
printf 'subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca-key.pem -CAcreateserial -days 2 \
    -extfile server.ext -out server.pem 2>/dev/null
rm -f server.csr server.ext ca.srl ca-key.pem
