// The studio server's JSON API. Every failure becomes an Error whose
// message is the server's sentence (or says that the server went away).

async function answer(response) {
  let body = null;
  try {
    body = await response.json();
  } catch {
    body = null;
  }
  if (!response.ok) {
    const message = body && body.error ? body.error : `The server answered ${response.status}.`;
    const error = new Error(message);
    error.status = response.status;
    error.notice = body && body.notice;
    throw error;
  }
  return body;
}

async function call(path, options) {
  let response;
  try {
    response = await fetch(path, { credentials: 'same-origin', ...options });
  } catch {
    throw new Error('The studio server cannot be reached. Is quillot-studio still running?');
  }
  return answer(response);
}

export function getJson(path) {
  return call(path, { method: 'GET' });
}

export function postJson(path, body) {
  return call(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

export function upload(file) {
  return call(`/api/photos?name=${encodeURIComponent(file.name)}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/octet-stream' },
    body: file,
  });
}
