#!/usr/bin/env python3
"""Prints a development access token of a seeded Facebook user from a running
tolvex-sandbox, as its development sign-in page would hand one out after the
person approved it (for the sample's walk-through): sample-facebook-token.py URL [USER]."""
import hashlib
import base64
import json
import sys
import urllib.error
import urllib.parse
import urllib.request

CLIENT = "sandbox-facebook-app"
REDIRECT = "http://127.0.0.1:9/callback"


class NoRedirect(urllib.request.HTTPRedirectHandler):
    def redirect_request(self, *args, **kwargs):
        return None


def post(url, fields, opener):
    data = urllib.parse.urlencode(fields).encode()
    try:
        with opener.open(urllib.request.Request(url, data=data), timeout=10) as answer:
            return answer.status, answer.headers, answer.read()
    except urllib.error.HTTPError as error:
        return error.code, error.headers, error.read()


def main():
    base = sys.argv[1]
    user = sys.argv[2] if len(sys.argv) > 2 else "1000000001"
    verifier = "sample-walkthrough-verifier-0123456789-abcdefghij"
    challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
    status, headers, _ = post(base + "/dev/facebook/dialog/oauth/approve", {
        "client_id": CLIENT, "redirect_uri": REDIRECT, "state": "sample", "code_challenge": challenge,
        "code_challenge_method": "S256", "scope": "public_profile,email", "response_type": "code", "user": user,
    }, urllib.request.build_opener(NoRedirect))
    location = headers.get("Location", "") if status == 302 else ""
    code = urllib.parse.parse_qs(urllib.parse.urlsplit(location).query).get("code", [""])[0]
    if not code:
        sys.exit(f"sample-facebook-token: the sandbox did not approve the sign-in ({status})")
    status, _, body = post(base + "/dev/facebook/oauth/access_token", {
        "grant_type": "authorization_code", "client_id": CLIENT, "redirect_uri": REDIRECT, "code": code,
        "code_verifier": verifier,
    }, urllib.request.build_opener())
    token = json.loads(body or b"{}").get("access_token", "") if status == 200 else ""
    if not token:
        sys.exit(f"sample-facebook-token: no access token ({status})")
    print(token)


if __name__ == "__main__":
    main()
