#!/usr/bin/env node
// An HTTPS front on a loopback port before the FHIR server engine of
// engine.js, as a production server meets an upload: it asks for a bearer
// token, can ask for a client certificate, and answers "too many requests",
// "unavailable" or nothing at all when told to.
//
//   node front.js --cert=PEM --key=PEM --token-file=FILE --port-file=FILE
//                 [--client-ca=PEM] [--plan=ANSWER,...] [--delay=MS]
//
// Listens on 127.0.0.1, on a port of its own that it writes to the port
// file once it listens. A POST whose Authorization is not "Bearer " and the
// token file's first line is answered 401 (WWW-Authenticate: Bearer) and
// never reaches the engine. The others take the plan's answers in turn, one
// each, then the engine's: STATUS (429 or 503, say) or STATUS@SECONDS (with
// that Retry-After), "drop" (the connection closed unanswered) or "pass"
// (the engine's answer). With --client-ca, a client without a certificate
// issued by it is not let in. With --delay, each request that reaches the
// engine is held MS milliseconds first, as a busy server would hold it.
//
// One line on standard output per request as it is answered:
//   request N: ANSWER
// (the plan's, "unauthorized", or "created C, found F" from the engine). On
// SIGTERM or SIGINT it prints "requests at once: at most K" (K requests were
// being answered at the same time, at most), then the engine's report
// (engine.js), and exits, with status 1 where the engine said an error.
'use strict';
const fs = require('fs');
const https = require('https');
const { Engine } = require('./engine.js');

const options = {};
for (const arg of process.argv.slice(2)) {
  const m = /^--([a-z-]+)=(.*)$/s.exec(arg);
  if (!m) {
    process.stderr.write('usage: node front.js --cert=PEM --key=PEM --token-file=FILE --port-file=FILE ' +
                         '[--client-ca=PEM] [--plan=ANSWER,...] [--delay=MS]\n');
    process.exit(2);
  }
  options[m[1]] = m[2];
}
const token = fs.readFileSync(options['token-file'], 'utf8').split('\n')[0];
const plan = options.plan ? options.plan.split(',') : [];

const errors = [];
const engine = new Engine(text => errors.push(text));
let requests = 0, inFlight = 0, mostAtOnce = 0;

const answer = (response, status, body, headers = {}) => {
  response.writeHead(status, { 'Content-Type': 'application/fhir+json', ...headers });
  response.end(JSON.stringify(body));
};
const outcome = text =>
  ({ resourceType: 'OperationOutcome', issue: [{ severity: 'error', code: 'processing', diagnostics: text }] });

async function serve(request, response, number) {
  const chunks = [];
  for await (const chunk of request) chunks.push(chunk);
  if (request.headers.authorization !== 'Bearer ' + token) {
    answer(response, 401, outcome('no valid bearer token'), { 'WWW-Authenticate': 'Bearer' });
    return 'unauthorized';
  }
  const planned = plan.shift() ?? 'pass';
  if (planned === 'drop') {
    request.socket.destroy();
    return 'dropped';
  }
  if (planned !== 'pass') {
    const [status, retryAfter] = planned.split('@');
    answer(response, Number(status), outcome('planned ' + planned),
           retryAfter === undefined ? {} : { 'Retry-After': retryAfter });
    return planned;
  }
  let bundle;
  try {
    bundle = JSON.parse(Buffer.concat(chunks).toString('utf8'));
  } catch (e) {
    answer(response, 400, outcome(e.message));
    return 'not JSON';
  }
  await new Promise(resolve => setTimeout(resolve, Number(options.delay ?? 0)));
  const posted = await engine.post(bundle, 'request ' + number);
  if (posted.result === undefined) {
    answer(response, 400, posted.outcome);
    return 'refused by the engine';
  }
  answer(response, 200, posted.result);
  return 'created ' + posted.created + ', found ' + posted.found;
}

const server = https.createServer({
  cert: fs.readFileSync(options.cert),
  key: fs.readFileSync(options.key),
  ...(options['client-ca'] ? { ca: fs.readFileSync(options['client-ca']), requestCert: true, rejectUnauthorized: true } : {}),
}, (request, response) => {
  const number = ++requests;
  mostAtOnce = Math.max(mostAtOnce, ++inFlight);
  serve(request, response, number).then(said => {
    inFlight--;
    console.log('request ' + number + ': ' + said);
  }, e => {
    inFlight--;
    errors.push('request ' + number + ': ' + (e.stack ?? e));
    request.socket.destroy();
  });
});

server.listen(0, '127.0.0.1', () => {
  const portFile = options['port-file'];
  fs.writeFileSync(portFile + '.new', String(server.address().port) + '\n');
  fs.renameSync(portFile + '.new', portFile);
});

let ending = false;
const end = async () => {
  if (ending) return;
  ending = true;
  server.close();
  console.log('requests at once: at most ' + mostAtOnce);
  for (const line of await engine.report()) console.log(line);
  for (const e of errors) console.log('error: ' + e);
  process.exit(errors.length > 0 ? 1 : 0);
};
process.on('SIGTERM', end);
process.on('SIGINT', end);
