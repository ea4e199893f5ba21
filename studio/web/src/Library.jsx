// The photo library: the folders quillot-studio was started with, their
// subfolders and photographs as thumbnails, and uploads (a file picker or
// photographs dropped onto the panel). A photograph is dragged onto a
// frame, or added to the page's next empty frame with its button.

import { useEffect, useState } from 'preact/hooks';
import { getJson, upload } from './api.js';

export const PHOTO_TYPE = 'application/x-quillot-photo';

function PhotoCard({ photo, onAdd }) {
  return (
    <li class="photo">
      <img
        src={photo.thumbnail}
        alt={photo.name}
        draggable={true}
        loading="lazy"
        onDragStart={(e) => {
          e.dataTransfer.setData(PHOTO_TYPE, photo.id);
          e.dataTransfer.setData('text/plain', photo.name);
          e.dataTransfer.effectAllowed = 'copy';
        }}
      />
      <span class="name">{photo.name}</span>
      <button type="button" onClick={() => onAdd(photo)}>
        Add<span class="visually-hidden"> {photo.name} to the page</span>
      </button>
    </li>
  );
}

export function Library({ onAdd, onError, onListed }) {
  const [folder, setFolder] = useState('');
  const [listing, setListing] = useState(null);
  const [uploads, setUploads] = useState([]);
  const [uploading, setUploading] = useState(false);

  useEffect(() => {
    let current = true;
    getJson(`/api/library?folder=${encodeURIComponent(folder)}`)
      .then((l) => {
        if (!current) return;
        setListing(l);
        if (l.uploads) setUploads(l.uploads);
        onListed([...l.photos, ...(l.uploads || [])]);
      })
      .catch((e) => onError(e.message));
    return () => {
      current = false;
    };
  }, [folder]);

  async function sendFiles(files) {
    setUploading(true);
    try {
      for (const file of files) {
        const { photo } = await upload(file);
        onListed([photo]);
        setUploads((list) => [...list, photo]);
      }
    } catch (e) {
      onError(e.message);
    } finally {
      setUploading(false);
    }
  }

  const photos = listing ? listing.photos : [];
  return (
    <section
      class="panel library"
      aria-labelledby="library-heading"
      onDragOver={(e) => {
        if (e.dataTransfer.types.includes('Files')) e.preventDefault();
      }}
      onDrop={(e) => {
        if (!e.dataTransfer.files.length) return;
        e.preventDefault();
        sendFiles([...e.dataTransfer.files]);
      }}
    >
      <h2 id="library-heading">Photographs</h2>
      <nav aria-label="Folders">
        {listing && folder !== '' && (
          <button type="button" onClick={() => setFolder(listing.parent ? listing.parent.id : '')}>
            Up from {listing.folder.name}
          </button>
        )}
        <ul class="folders">
          {(listing ? listing.folders : []).map((f) => (
            <li key={f.id}>
              <button type="button" onClick={() => setFolder(f.id)}>
                {f.name}
              </button>
            </li>
          ))}
        </ul>
      </nav>
      <ul class="photos" aria-label="Photographs in this folder">
        {photos.map((p) => (
          <PhotoCard key={p.id} photo={p} onAdd={onAdd} />
        ))}
      </ul>
      {listing && listing.truncated && <p>Only the first photographs of this folder are shown.</p>}
      <div class="field upload">
        <label for="upload">Upload photographs (or drop them here)</label>
        <input
          id="upload"
          type="file"
          accept="image/*"
          multiple
          disabled={uploading}
          onChange={(e) => sendFiles([...e.currentTarget.files])}
        />
      </div>
      {uploads.length > 0 && (
        <ul class="photos" aria-label="Uploaded photographs">
          {uploads.map((p) => (
            <PhotoCard key={p.id} photo={p} onAdd={onAdd} />
          ))}
        </ul>
      )}
    </section>
  );
}
