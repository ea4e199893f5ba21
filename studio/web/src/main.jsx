// Quillot Studio in the browser: printer pickers, the photo library, the
// album's pages with an engine-drawn preview, colour and soft proof, and
// printing with progress and cancel. All state the server needs travels
// in each request; the server remembers only the last printer choices.

import { render } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { getJson, postJson } from './api.js';
import { frameCount, newPage, newPlacement, pageIntent } from './album.js';
import { ColorPanel } from './ColorPanel.jsx';
import { Library } from './Library.jsx';
import { PageEditor } from './PageEditor.jsx';
import { PrinterPanel } from './PrinterPanel.jsx';
import { PrintPanel } from './PrintPanel.jsx';

const PREVIEW_SIZE = 900;
const PREVIEW_DELAY_MS = 120;
const PRINT_POLL_MS = 300;

function App() {
  const [printers, setPrinters] = useState(null);
  const [printerBusy, setPrinterBusy] = useState(false);
  const [pages, setPages] = useState([newPage()]);
  const [current, setCurrent] = useState(0);
  const [selectedFrame, setSelectedFrame] = useState(null);
  const [preview, setPreview] = useState(null);
  const [previewState, setPreviewState] = useState('');
  const [softProof, setSoftProof] = useState(false);
  const [copies, setCopies] = useState(1);
  const [printStatus, setPrintStatus] = useState(null);
  const [error, setError] = useState('');
  const [notice, setNotice] = useState('');
  const [photoNames, setPhotoNames] = useState({});
  const previewRequest = useRef(0);

  const page = pages[current];
  const noteFrom = (body) => {
    if (body && body.notice) setNotice(body.notice);
    return body;
  };
  const fail = (e) => {
    if (e.notice) setNotice(e.notice);
    setError(e.message || String(e));
  };

  useEffect(() => {
    getJson('/api/printers').then((p) => setPrinters(noteFrom(p))).catch(fail);
    getJson('/api/print')
      .then((s) => setPrintStatus(s.print))
      .catch(() => {});
  }, []);

  // The preview follows the page, the paper and the soft-proof switch.
  const printerKey = printers ? JSON.stringify(printers.selected) : '';
  const pageKey = JSON.stringify(pageIntent(page));
  useEffect(() => {
    if (!printers) return undefined;
    const request = ++previewRequest.current;
    setPreviewState('Updating the preview...');
    const timer = setTimeout(() => {
      postJson('/api/preview', { page: pageIntent(page), softProof, size: PREVIEW_SIZE })
        .then((p) => {
          if (request !== previewRequest.current) return;
          noteFrom(p);
          setPreview(p);
          setPreviewState(p.notes && p.notes.length ? p.notes.join(' ') : 'Preview up to date.');
        })
        .catch((e) => {
          if (request !== previewRequest.current) return;
          setPreviewState('');
          fail(e);
        });
    }, PREVIEW_DELAY_MS);
    return () => clearTimeout(timer);
  }, [pageKey, softProof, printerKey]);

  // A running print is followed until it ends.
  useEffect(() => {
    if (!printStatus || printStatus.state !== 'running') return undefined;
    const timer = setTimeout(() => {
      getJson('/api/print')
        .then((s) => setPrintStatus(noteFrom(s).print))
        .catch(fail);
    }, PRINT_POLL_MS);
    return () => clearTimeout(timer);
  }, [printStatus]);

  function changePage(next) {
    setError('');
    const count = frameCount(next.layout);
    if (next.placements.length > count) next = { ...next, placements: next.placements.slice(0, count) };
    setPages(pages.map((p, i) => (i === current ? next : p)));
    if (selectedFrame !== null && !next.placements[selectedFrame]) setSelectedFrame(null);
  }

  function place(index, photoId) {
    const placements = [...page.placements];
    while (placements.length < index) placements.push(null);
    placements[index] = newPlacement(photoId, page.layout.kind === 'contact' ? 'fit' : 'fill');
    changePage({ ...page, placements });
    setSelectedFrame(index);
  }

  function addPhoto(photo) {
    setPhotoNames((names) => ({ ...names, [photo.id]: photo.name }));
    const frames = preview ? preview.frames.length : frameCount(page.layout);
    for (let i = 0; i < frames; ++i) {
      if (!page.placements[i]) {
        place(i, photo.id);
        return;
      }
    }
    setError('Every frame of this page holds a photograph: add a page or choose another layout.');
  }

  async function changePrinter(change) {
    setPrinterBusy(true);
    setError('');
    try {
      setPrinters(noteFrom(await postJson('/api/printers', change)));
    } catch (e) {
      fail(e);
    } finally {
      setPrinterBusy(false);
    }
  }

  async function print() {
    setError('');
    try {
      const body = await postJson('/api/print', { pages: pages.map(pageIntent), copies });
      setPrintStatus(noteFrom(body).print);
    } catch (e) {
      fail(e);
    }
  }

  async function cancel() {
    try {
      setPrintStatus((await postJson('/api/print/cancel', {})).print);
    } catch (e) {
      fail(e);
    }
  }

  const filled = pages.some((p) => p.placements.some(Boolean));
  return (
    <div class="studio">
      <header>
        <h1>Quillot Studio</h1>
        {notice && (
          <p class="notice" role="status">
            {notice} <button type="button" onClick={() => setNotice('')}>Dismiss</button>
          </p>
        )}
        <p class="error" role="alert">{error}</p>
      </header>
      <main>
        <div class="column">
          <Library
            onAdd={addPhoto}
            onError={setError}
            onListed={(photos) =>
              setPhotoNames((names) => ({ ...names, ...Object.fromEntries(photos.map((p) => [p.id, p.name])) }))
            }
          />
        </div>
        <div class="column wide">
          <PageEditor
            pages={pages}
            current={current}
            preview={preview}
            previewState={previewState}
            photoNames={photoNames}
            selectedFrame={selectedFrame}
            onSelectPage={(i) => {
              setCurrent(i);
              setSelectedFrame(null);
            }}
            onAddPage={() => {
              setPages([...pages, newPage(page.template)]);
              setCurrent(pages.length);
              setSelectedFrame(null);
            }}
            onRemovePage={() => {
              const rest = pages.filter((_, i) => i !== current);
              setPages(rest);
              setCurrent(Math.min(current, rest.length - 1));
              setSelectedFrame(null);
            }}
            onPageChange={changePage}
            onDropPhoto={place}
            onSelectFrame={setSelectedFrame}
          />
        </div>
        <div class="column">
          <PrinterPanel printers={printers} busy={printerBusy} onChange={changePrinter} />
          <ColorPanel
            printers={printers}
            page={page}
            softProof={softProof}
            onPageChange={changePage}
            onSoftProof={setSoftProof}
          />
          <PrintPanel
            status={printStatus}
            copies={copies}
            onCopies={setCopies}
            onPrint={print}
            onCancel={cancel}
            canPrint={filled && !!printers}
          />
        </div>
      </main>
    </div>
  );
}

render(<App />, document.getElementById('app'));
