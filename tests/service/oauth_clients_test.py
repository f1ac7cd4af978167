#!/usr/bin/python3
"""Two standard OAuth 2.0 client libraries, Authlib and requests-oauthlib, with
their defaults, against tolvex-sandbox's development providers as a native app
uses them (loopback redirect, PKCE S256): authorize, approve on the consent
page as a browser submits it, exchange the code, read the profile, refresh,
revoke. Usage: oauth_clients_test.py PATH-OF-tolvex-sandbox"""
import os

# The sandbox speaks plain HTTP on loopback, which oauthlib refuses unless told.
os.environ["OAUTHLIB_INSECURE_TRANSPORT"] = "1"
# Nothing stands between a client and a loopback server.
for variable in ("http_proxy", "https_proxy", "all_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY"):
    os.environ.pop(variable, None)

import html.parser
import secrets
import select
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

import requests
from authlib.integrations.requests_client import OAuth2Session as AuthlibSession
from authlib.integrations.requests_client import OAuthError
from oauthlib.oauth2 import InvalidGrantError, OAuth2Error, WebApplicationClient
from requests_oauthlib import OAuth2Session as RequestsOAuthlibSession

REDIRECT = "http://127.0.0.1:53682/callback"
LISTENING = "tolvex-sandbox listening on "

PROVIDERS = {
    "facebook": {
        "client": "sandbox-facebook-app",
        "authorize": "/dev/facebook/dialog/oauth",
        "token": "/dev/facebook/oauth/access_token",
        "revoke": "/dev/facebook/oauth/revoke",
        "profiles": ["/graph/me?fields=id,name,email"],
        "subject": "id",
        "user": "1000000001",
        "scope": ["public_profile", "email"],
    },
    "google": {
        "client": "sandbox-google-client",
        "authorize": "/dev/google/o/oauth2/auth",
        "token": "/dev/google/token",
        "revoke": "/dev/google/revoke",
        # OpenID Connect serves userinfo on GET and POST alike.
        "profiles": ["/dev/google/userinfo", "POST /dev/google/userinfo"],
        "subject": "sub",
        "user": "200000000000000000001",
        "scope": ["openid", "email", "profile"],
    },
}

sandbox = None
base_url = ""
browser = requests.Session()


def setUpModule():
    global sandbox, base_url
    directory = tempfile.mkdtemp(prefix="tolvex-oauth-clients-")
    sandbox = subprocess.Popen(
        [sys.argv[1], "--port", "0", "--bind", "127.0.0.1", "--db", os.path.join(directory, "sandbox.db")],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    ready, _, _ = select.select([sandbox.stdout], [], [], 10)
    line = sandbox.stdout.readline().strip() if ready else ""
    if not line.startswith(LISTENING):
        sandbox.kill()
        raise RuntimeError(f"tolvex-sandbox did not start: {line!r}")
    base_url = line[len(LISTENING):]


def tearDownModule():
    browser.close()
    sandbox.terminate()
    sandbox.wait(10)


class ConsentForm(html.parser.HTMLParser):
    """The consent page's form: its action, hidden fields and buttons in document order."""

    def __init__(self):
        super().__init__()
        self.action = None
        self.hidden = []
        self.buttons = []

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        if tag == "form":
            self.action = attributes["action"]
        elif tag == "input" and attributes.get("type") == "hidden":
            self.hidden.append((attributes["name"], attributes["value"]))
        elif tag == "button" and "name" in attributes:
            self.buttons.append((attributes["name"], attributes["value"]))


def approve_as_browser(test, authorize_url, user):
    """Opens the page and presses "Continue as" for `user`: the browser posts the
    form's fields in document order, the pressed button last. Returns where the
    answer redirects to, the URL the app's loopback listener receives."""
    page = browser.get(authorize_url, allow_redirects=False, timeout=10)
    test.assertEqual(page.status_code, 200, page.text)
    form = ConsentForm()
    form.feed(page.text)
    test.assertIn(("user", user), form.buttons)
    answer = browser.post(urllib.parse.urljoin(authorize_url, form.action), data=form.hidden + [("user", user)],
                          headers={"Origin": base_url}, allow_redirects=False, timeout=10)
    test.assertEqual(answer.status_code, 302, answer.text)
    location = answer.headers["Location"]
    test.assertTrue(location.startswith(REDIRECT + "?"), location)
    return location


def profile(session, path):
    method, _, path = path.rpartition(" ")
    return session.request(method or "GET", base_url + path, timeout=10)


class AuthlibDefaults(unittest.TestCase):
    """Authlib's OAuth2Session for a public client: client_id in the body."""

    def session(self, provider):
        session = AuthlibSession(provider["client"], redirect_uri=REDIRECT, scope=provider["scope"],
                                 code_challenge_method="S256")
        self.addCleanup(session.close)
        return session

    def signed_in(self, provider):
        session = self.session(provider)
        verifier = secrets.token_urlsafe(48)
        url, _ = session.create_authorization_url(base_url + provider["authorize"], code_verifier=verifier)
        location = approve_as_browser(self, url, provider["user"])
        token = session.fetch_token(base_url + provider["token"], authorization_response=location,
                                    code_verifier=verifier)
        return session, token, location, verifier

    def test_sign_in_refresh_and_revoke(self):
        for name, provider in PROVIDERS.items():
            with self.subTest(provider=name):
                session, token, _, _ = self.signed_in(provider)
                self.assertEqual(token["scope"], " ".join(provider["scope"]))
                for path in provider["profiles"]:
                    me = profile(session, path)
                    self.assertEqual(me.status_code, 200, me.text)
                    self.assertEqual(me.json()[provider["subject"]], provider["user"])

                first = token["access_token"]
                renewed = session.refresh_token(base_url + provider["token"])
                self.assertNotEqual(renewed["access_token"], first)
                self.assertEqual(profile(session, provider["profiles"][0]).status_code, 200)

                # By default Authlib revokes the refresh token, which ends the whole grant.
                revoked = session.revoke_token(base_url + provider["revoke"])
                self.assertEqual(revoked.status_code, 200, revoked.text)
                self.assertIn(profile(session, provider["profiles"][0]).status_code, (400, 401))
                with self.assertRaises(OAuthError) as refused:
                    session.refresh_token(base_url + provider["token"])
                self.assertEqual(refused.exception.error, "invalid_grant")
                # Revoking what is already revoked is no error (RFC 7009 section 2.2).
                self.assertEqual(session.revoke_token(base_url + provider["revoke"]).status_code, 200)

    def test_a_code_used_twice_is_refused_and_its_tokens_revoked(self):
        for name, provider in PROVIDERS.items():
            with self.subTest(provider=name):
                session, _, location, verifier = self.signed_in(provider)
                with self.assertRaises(OAuthError) as refused:
                    self.session(provider).fetch_token(base_url + provider["token"],
                                                       authorization_response=location, code_verifier=verifier)
                self.assertEqual(refused.exception.error, "invalid_grant")
                self.assertIn(profile(session, provider["profiles"][0]).status_code, (400, 401))


class RequestsOAuthlibDefaults(unittest.TestCase):
    """requests-oauthlib's OAuth2Session: HTTP Basic with an empty password for
    the code exchange, no client authentication for refresh. It has no PKCE of
    its own in this version, so oauthlib's client makes the challenge."""

    def session(self, provider):
        client = WebApplicationClient(provider["client"])
        verifier = client.create_code_verifier(64)
        session = RequestsOAuthlibSession(client=client, redirect_uri=REDIRECT, scope=provider["scope"])
        self.addCleanup(session.close)
        return session, verifier, client.create_code_challenge(verifier, "S256")

    def test_sign_in_refresh_and_revoke(self):
        for name, provider in PROVIDERS.items():
            with self.subTest(provider=name):
                session, verifier, challenge = self.session(provider)
                url, _ = session.authorization_url(base_url + provider["authorize"], code_challenge=challenge,
                                                   code_challenge_method="S256")
                location = approve_as_browser(self, url, provider["user"])
                # Raises if the scope answered is not the one asked for.
                token = session.fetch_token(base_url + provider["token"], authorization_response=location,
                                            code_verifier=verifier)
                for path in provider["profiles"]:
                    me = profile(session, path)
                    self.assertEqual(me.status_code, 200, me.text)
                    self.assertEqual(me.json()[provider["subject"]], provider["user"])

                renewed = session.refresh_token(base_url + provider["token"])
                self.assertNotEqual(renewed["access_token"], token["access_token"])
                self.assertEqual(renewed["refresh_token"], token["refresh_token"])
                self.assertEqual(profile(session, provider["profiles"][0]).status_code, 200)

                # No revocation call of its own: a client posts RFC 7009's form,
                # authenticated the way the library authenticates.
                revoked = session.post(base_url + provider["revoke"], withhold_token=True, timeout=10,
                                       data={"token": token["access_token"], "token_type_hint": "access_token"},
                                       auth=requests.auth.HTTPBasicAuth(provider["client"], ""))
                self.assertEqual(revoked.status_code, 200, revoked.text)
                self.assertEqual(revoked.headers["Cache-Control"], "no-store")
                self.assertIn(profile(session, provider["profiles"][0]).status_code, (400, 401))
                with self.assertRaises(InvalidGrantError):
                    session.refresh_token(base_url + provider["token"])

    def test_an_authorization_error_reaches_the_redirect_with_the_state(self):
        for name, provider in PROVIDERS.items():
            with self.subTest(provider=name):
                session, _, _ = self.session(provider)
                url, _ = session.authorization_url(base_url + provider["authorize"])  # no PKCE
                answer = browser.get(url, allow_redirects=False, timeout=10)
                self.assertEqual(answer.status_code, 302, answer.text)
                # oauthlib checks the state before it raises the error it carries.
                with self.assertRaises(OAuth2Error) as refused:
                    session.fetch_token(base_url + provider["token"],
                                        authorization_response=answer.headers["Location"])
                self.assertEqual(refused.exception.error, "invalid_request")
                self.assertIn("code_challenge is required", refused.exception.description)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
