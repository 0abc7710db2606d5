import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './index.css';
import { App } from './app/App';
import { shellPathsAreCaseSensitive } from './native-api/shell';
import { setCaseSensitivePaths } from './paths/workspace-paths';

export function renderRoot(): void {
  setCaseSensitivePaths(shellPathsAreCaseSensitive());
  const element = document.getElementById('root');
  if (!element) throw new Error('The page has no element with id "root".');
  createRoot(element).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

renderRoot();
